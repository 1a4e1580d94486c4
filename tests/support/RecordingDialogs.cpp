/*
 * A dialogs port that keeps every box shown and answers each one from a queue of expected answers,
 * installing itself while it lives.
 */
#include "RecordingDialogs.h"

#include <gtest/gtest.h>

// The old port is saved before this one is installed, so destruction restores it and nested
// instances unwind in order.
RecordingDialogs::RecordingDialogs() : m_previous(Dialogs::port())
{
    Dialogs::setPort(this);
}

RecordingDialogs::~RecordingDialogs()
{
    Dialogs::setPort(m_previous);
}

Dialogs::Answer RecordingDialogs::show(const Dialogs::Box& box)
{
    m_boxes.append(box);
    if (onShow)
        onShow(box);
    // With nothing queued, the box gets its default button.
    if (m_answers.empty()) {
        if (!m_answerAll)
            ADD_FAILURE() << "unexpected message box: [" << box.caption.toStdString() << "] "
                          << box.text.toStdString();
        return box.defaultButton;
    }
    const Dialogs::Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QStringList RecordingDialogs::texts() const
{
    QStringList result;
    for (const auto& box : m_boxes)
        result << box.text;
    return result;
}
