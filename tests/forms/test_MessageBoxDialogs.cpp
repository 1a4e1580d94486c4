// The production message boxes, offscreen: buttons and their Korean texts,
// the default button, Enter and Esc, icon, caption and text.
#include "LiveDialogs.h"
#include "forms/WindowsOnDemand.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using Dialogs::Answer;
using Dialogs::Box;
using Dialogs::Buttons;
using Dialogs::Icon;

namespace {

// What showAndPress read from the live box; buttons holds their texts sorted, so the comparison
// ignores their order.
struct Shown
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString focused;
    bool applicationModal = false;
};

// Shows the box through the production port, closes it with key and tells
// what was on screen.
Answer showAndPress(const Box& box, Qt::Key key, Shown& shown)
{
    // whileShown runs while the real box is up and copies what it shows; press queues the key that
    // then closes it, and allAnswersUsed confirms that key was consumed.
    LiveDialogs dialogs;
    dialogs.whileShown = [&](QMessageBox& mb) {
        shown.caption = mb.windowTitle();
        shown.text = mb.text();
        shown.icon = mb.icon();
        for (QAbstractButton* b : mb.buttons())
            shown.buttons << b->text();
        shown.buttons.sort();
        shown.defaultButton = mb.defaultButton() ? mb.defaultButton()->text() : QString();
        if (auto* focused = qobject_cast<QAbstractButton*>(mb.focusWidget()))
            shown.focused = focused->text();
        shown.applicationModal = mb.windowModality() == Qt::ApplicationModal;
    };
    dialogs.press(key);
    const Answer answer = Dialogs::show(box);
    EXPECT_TRUE(dialogs.allAnswersUsed());
    return answer;
}

// Every box shares the program caption and a question text, so the cases differ only in icon,
// buttons and default.
Box box(Icon icon, Buttons buttons, Answer defaultButton)
{
    Box b;
    b.caption = QStringLiteral("C/S 관리자");
    b.text = QStringLiteral("정말로 [차단]하시겠습니까?");
    b.icon = icon;
    b.buttons = buttons;
    b.defaultButton = defaultButton;
    return b;
}

// Enter picks the default button; Escape answers No on a Yes/No box whatever its default, and Ok
// on an Ok-only box. The labels carry their &Y and &N accelerators.
TEST(MessageBoxDialogs, DefaultButtonEnterAndEscOfTheRealBoxes)
{
    const QString yes = QStringLiteral("예(&Y)");
    const QString no = QStringLiteral("아니요(&N)");
    const QString ok = QStringLiteral("확인");
    const struct
    {
        const char* name;
        Buttons buttons;
        Answer defaultButton;
        Qt::Key key;
        Answer answer;
        QString expectedDefault;
    } cases[] = {
        {"Enter on a No-default question", Buttons::YesNo, Answer::No, Qt::Key_Return, Answer::No, no},
        {"Enter on a Yes-default question", Buttons::YesNo, Answer::Yes, Qt::Key_Return, Answer::Yes, yes},
        {"Esc on a Yes-default question", Buttons::YesNo, Answer::Yes, Qt::Key_Escape, Answer::No, yes},
        {"Esc on a No-default question", Buttons::YesNo, Answer::No, Qt::Key_Escape, Answer::No, no},
        {"Enter on an OK box", Buttons::Ok, Answer::Ok, Qt::Key_Enter, Answer::Ok, ok},
        {"Esc on an OK box", Buttons::Ok, Answer::Ok, Qt::Key_Escape, Answer::Ok, ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        EXPECT_EQ(showAndPress(box(Icon::Question, c.buttons, c.defaultButton), c.key, shown), c.answer);
        EXPECT_EQ(shown.caption, QStringLiteral("C/S 관리자"));
        EXPECT_EQ(shown.text, QStringLiteral("정말로 [차단]하시겠습니까?"));
        // Expected texts are sorted the same way as Shown::buttons before comparing.
        QStringList buttons = c.buttons == Buttons::YesNo ? QStringList({yes, no}) : QStringList({ok});
        buttons.sort();
        EXPECT_EQ(shown.buttons, buttons);
        EXPECT_EQ(shown.defaultButton, c.expectedDefault);
        EXPECT_EQ(shown.focused, c.expectedDefault) << "the default button has the focus";
        // Each box from Dialogs::show is application modal, blocking every window of the program.
        EXPECT_TRUE(shown.applicationModal);
    }
}

// Icon::Exclamation maps to QMessageBox::Warning; the other icons map to their namesakes.
TEST(MessageBoxDialogs, EachIconOfThePort)
{
    const std::pair<Icon, QMessageBox::Icon> icons[] = {
        {Icon::None, QMessageBox::NoIcon},
        {Icon::Information, QMessageBox::Information},
        {Icon::Question, QMessageBox::Question},
        {Icon::Exclamation, QMessageBox::Warning},
        {Icon::Critical, QMessageBox::Critical},
    };
    for (const auto& [icon, expected] : icons) {
        Shown shown;
        showAndPress(box(icon, Buttons::Ok, Answer::Ok), Qt::Key_Return, shown);
        EXPECT_EQ(shown.icon, expected) << int(icon);
    }
}

// A program that makes its toolkit at its first window has it made before the first box, once.
TEST(BoxesOnDemand, TheToolkitIsMadeBeforeEachBoxIsShown)
{
    int made = 0;
    QStringList shown;
    // The function given to BoxesOnDemand runs before each box, here twice; its zero-delay timer
    // then fires inside the box's loop and answers it by clicking OK.
    BoxesOnDemand boxes([&] {
        ++made;
        // Answers the box once it is up.
        QTimer::singleShot(0, [&] {
            // By the time the timer fires, show has entered the box's loop, so the box is the
            // active modal widget.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown << box->text();
            box->button(QMessageBox::Ok)->click();
        });
    });
    Box notice;
    notice.caption = QStringLiteral("C/S 관리자");
    notice.text = QStringLiteral("프로그램이 이미 실행중 입니다.");
    EXPECT_EQ(boxes.show(notice), Answer::Ok);
    EXPECT_EQ(boxes.show(notice), Answer::Ok);
    // made counts calls of the function, which runs before both boxes.
    EXPECT_EQ(made, 2); // the function itself does nothing once the toolkit is there
    EXPECT_EQ(shown, QStringList(2, notice.text));
}

} // namespace
