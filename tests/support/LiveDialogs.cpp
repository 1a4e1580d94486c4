/*
 * Answers each of the program's message boxes by pressing a queued key on the real box. show()
 * records the box through RecordingDialogs; press() has already queued an Ok answer there with
 * expect(), so a keyed box is not reported as unexpected. show() then starts a 5 ms poll and shows
 * the box modally through m_boxes. The poll runs inside that box's event loop, waits until the box
 * is active, runs whileShown, and clicks the key. The answer returned comes from the box itself.
 */
#include "LiveDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

void LiveDialogs::press(Qt::Key key)
{
    m_keys.push_back(key);
    expect();
}

Dialogs::Answer LiveDialogs::show(const Dialogs::Box& box)
{
    RecordingDialogs::show(box);
    // With no key queued, the box is closed with Esc; RecordingDialogs has already reported it as
    // unexpected.
    const Qt::Key key = m_keys.empty() ? Qt::Key_Escape : m_keys.front();
    if (!m_keys.empty())
        m_keys.pop_front();

    // Polls from inside the box's own event loop until the box is active.
    auto* poll = new QTimer;
    poll->setInterval(5);
    // Shared so that every copy of the lambda measures from this one start.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [this, poll, key, waited] {
        QPointer<QMessageBox> mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!mb || !mb->isActiveWindow()) {
            // After 5 s the poll gives up and rejects any box it found, so the modal loop below
            // still returns.
            if (waited->elapsed() > 5000) {
                ADD_FAILURE() << "the message box never became active";
                poll->stop();
                poll->deleteLater();
                if (mb)
                    mb->reject();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (whileShown)
            whileShown(*mb);
        // whileShown may have closed the box, which clears the QPointer.
        if (!mb)
            return;
        // Sending to the focused widget is what lets Enter press the focused button.
        QWidget* target = mb->focusWidget() ? mb->focusWidget() : mb.data();
        QTest::keyClick(target, key);
    });
    poll->start();
    // Blocks in the box's own loop, where the timer started above fires.
    return m_boxes.show(box);
}
