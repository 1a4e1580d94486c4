/*
 * Drives the message box helpers of modMsgBox and the input aids of modFrmCtrl against a small
 * live form. The Form fixture creates four controls in reverse and then sets the tab order
 * txtUser, txtName, txtMemo, cmdOK, so a helper that followed creation order would fail. Box tests
 * record boxes through RecordingDialogs, whose onShow hook can move the focus as a real box does,
 * or show the real box through LiveDialogs. The input-aid tests focus a control, call
 * SelectAllOnFocus or KeyToTab, and check the selection or the focused widget.
 */
#include "forms/modFrmCtrl.h"
#include "QtWait.h"
#include "forms/modMsgBox.h"

#include "LiveDialogs.h"
#include "RecordingDialogs.h"
#include "util/AppTitle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using Dialogs::Answer;

namespace {

// A small form: txtUser, txtName, txtMemo and cmdOK, in that tab order
// although created in another.
class Form : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AppTitle = QStringLiteral("C/S 관리자");
        auto* layout = new QVBoxLayout(&window);
        // Created cmdOK first and txtUser last, the opposite of the tab order set below.
        cmdOK = add<QPushButton>("cmdOK", layout);
        txtMemo = add<QLineEdit>("txtMemo", layout);
        txtName = add<QLineEdit>("txtName", layout);
        txtUser = add<QLineEdit>("txtUser", layout);
        QWidget::setTabOrder(txtUser, txtName);
        QWidget::setTabOrder(txtName, txtMemo);
        QWidget::setTabOrder(txtMemo, cmdOK);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // AppTitle is global, so it is cleared again for the tests that follow.
    void TearDown() override { AppTitle.clear(); }

    template <typename T> T* add(const char* name, QVBoxLayout* layout)
    {
        auto* widget = new T(&window);
        widget->setObjectName(name);
        layout->addWidget(widget);
        widget->show();
        return widget;
    }

    void focus(QWidget* widget)
    {
        widget->setFocus();
        // Asserting that the focus took hold stops a test from running on a window that is not
        // active.
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    QWidget window;
    QPointer<QPushButton> cmdOK;
    // QPointer, because one test deletes txtName and then checks whether it still exists.
    QPointer<QLineEdit> txtUser, txtName, txtMemo;
};

using MessageBoxes = Form;

TEST_F(MessageBoxes, InfoBoxIsAnOkBoxWithTheProgramTitleUnlessGivenOne)
{
    RecordingDialogs dialogs;
    dialogs.expect();
    dialogs.expect();
    // An empty caption falls back to AppTitle; a given one is used as it is.
    modMsgBox::ShowInfoBox("조회할 ID를 입력하세요.", "");
    modMsgBox::ShowInfoBox("차단할 수 없습니다.", "확인");

    ASSERT_EQ(dialogs.count(), 2);
    const Dialogs::Box& first = dialogs.boxes()[0];
    EXPECT_EQ(first.text, "조회할 ID를 입력하세요.");
    EXPECT_EQ(first.caption, "C/S 관리자");
    EXPECT_EQ(first.icon, Dialogs::Icon::Information);
    EXPECT_EQ(first.buttons, Dialogs::Buttons::Ok);
    EXPECT_EQ(dialogs.boxes()[1].caption, "확인");
}

// Each default paired with each pressed answer: the call returns the pressed one, while the box
// still carries the requested default.
TEST_F(MessageBoxes, QuestionHasYesAndNoWithTheChosenDefaultAndAnswersThePressedOne)
{
    const struct
    {
        bool yesDefault;
        Answer pressed;
        Answer defaultButton;
    } cases[] = {
        {false, Answer::No, Answer::No},
        {false, Answer::Yes, Answer::No},
        {true, Answer::Yes, Answer::Yes},
        {true, Answer::No, Answer::Yes},
    };
    for (const auto& c : cases) {
        RecordingDialogs dialogs;
        dialogs.expect(c.pressed);
        EXPECT_EQ(modMsgBox::AskYesNo("kim 계정을 차단하시겠습니까?", "", c.yesDefault), c.pressed);
        ASSERT_EQ(dialogs.count(), 1);
        const Dialogs::Box& box = dialogs.last();
        EXPECT_EQ(box.text, "kim 계정을 차단하시겠습니까?");
        EXPECT_EQ(box.caption, "C/S 관리자");
        EXPECT_EQ(box.icon, Dialogs::Icon::Question);
        EXPECT_EQ(box.buttons, Dialogs::Buttons::YesNo);
        EXPECT_EQ(box.defaultButton, c.defaultButton);
    }
    // Enter on a No-default question answers No, on the box the program shows.
    LiveDialogs dialogs;
    dialogs.press(Qt::Key_Return);
    EXPECT_EQ(modMsgBox::AskYesNo("?", "제목", false), Answer::No);
    EXPECT_EQ(dialogs.last().caption, "제목");
    EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(MessageBoxes, FocusComesBackToTheControlThatHadIt)
{
    RecordingDialogs dialogs; // a real box takes the focus while it is up
    // Moves the focus while the box is up, as a real box does; the helper must give it back to the
    // control that had it before.
    dialogs.onShow = [this](const Dialogs::Box&) { cmdOK->setFocus(); };
    focus(txtUser);
    dialogs.expect();
    modMsgBox::ShowInfoBox("메시지", "");
    EXPECT_EQ(QApplication::focusWidget(), txtUser.data());

    focus(txtName);
    dialogs.expect(Answer::Yes);
    EXPECT_EQ(modMsgBox::AskYesNo("?", "", true), Answer::Yes);
    EXPECT_EQ(QApplication::focusWidget(), txtName.data());
}

TEST_F(MessageBoxes, AControlGoneDisabledOrHiddenMeanwhileIsLeftAlone)
{
    // Three ways the control that had the focus goes bad while the box is up; each time the focus
    // stays on cmdOK instead of returning.
    const std::function<void()> spoil[] = {
        [this] { txtName->setEnabled(false); },
        [this] { txtName->hide(); },
        [this] { delete txtName; },
    };
    for (const auto& action : spoil) {
        RecordingDialogs dialogs;
        dialogs.onShow = [&](const Dialogs::Box&) {
            cmdOK->setFocus();
            action();
        };
        focus(txtName);
        dialogs.expect();
        modMsgBox::ShowInfoBox("메시지", "");
        EXPECT_EQ(QApplication::focusWidget(), cmdOK.data());
        // Restores txtName for the next round unless it was deleted.
        if (txtName) {
            txtName->setEnabled(true);
            txtName->show();
        }
    }
}

using InputAids = Form;

TEST_F(InputAids, SelectAllOnFocusSelectsTheWholeText)
{
    txtUser->setText("abc");
    focus(txtUser);
    txtUser->setCursorPosition(2);
    modFrmCtrl::SelectAllOnFocus();
    EXPECT_EQ(txtUser->selectedText(), "abc");
    EXPECT_EQ(txtUser->selectionStart(), 0);

    txtName->clear();
    focus(txtName);
    modFrmCtrl::SelectAllOnFocus();
    EXPECT_FALSE(txtName->hasSelectedText());
    EXPECT_EQ(txtName->cursorPosition(), 0);
}

TEST_F(InputAids, SelectAllOnFocusOnAMaskedField)
{
    // Mask 9999 with nothing typed: nothing to select, and the cursor goes back from 5 to 0.
    txtMemo->setInputMask("9999");
    focus(txtMemo);
    txtMemo->setCursorPosition(5);
    modFrmCtrl::SelectAllOnFocus();
    EXPECT_FALSE(txtMemo->hasSelectedText());
    EXPECT_EQ(txtMemo->cursorPosition(), 0);

    txtMemo->setInputMask("999-9999");
    txtMemo->setText("0101234");
    txtMemo->setCursorPosition(3);
    modFrmCtrl::SelectAllOnFocus();
    EXPECT_EQ(txtMemo->selectionStart(), 0);
    // With a mask the selection covers the display text, separator included, not only the typed
    // digits.
    EXPECT_EQ(txtMemo->selectedText(), txtMemo->displayText());
}

TEST_F(InputAids, SelectAllOnFocusOnOtherControls)
{
    auto* memo = add<QPlainTextEdit>("txtNote", static_cast<QVBoxLayout*>(window.layout()));
    memo->setPlainText("첫 줄\n둘째 줄");
    auto* spin = add<QSpinBox>("txtCount", static_cast<QVBoxLayout*>(window.layout()));
    spin->setValue(42);

    focus(memo);
    modFrmCtrl::SelectAllOnFocus();
    // QTextCursor::selectedText reports the line break as U+2029, the paragraph separator.
    EXPECT_EQ(memo->textCursor().selectedText(), QString("첫 줄") + QChar(0x2029) + "둘째 줄");

    focus(spin);
    modFrmCtrl::SelectAllOnFocus();
    // For a spin box the text of its inner QLineEdit is selected.
    EXPECT_EQ(spin->findChild<QLineEdit*>()->selectedText(), "42");

    focus(cmdOK);
    modFrmCtrl::SelectAllOnFocus(); // nothing to select, nothing happens
    EXPECT_EQ(QApplication::focusWidget(), cmdOK.data());
}

TEST_F(InputAids, KeyToTabFollowsTheTabOrder)
{
    const struct
    {
        std::int16_t key;
        const char* focusAfter;
    } cases[] = {
        {13, "txtMemo"}, // Enter
        {40, "txtMemo"}, // Down
        {38, "txtUser"}, // Up
        {37, "txtName"}, // Left
        {39, "txtName"}, // Right
        {9, "txtName"},  {65, "txtName"},
    };
    for (const auto& c : cases) {
        focus(txtName);
        modFrmCtrl::KeyToTab(c.key);
        // The move is posted, so posted events are delivered before the focus is checked.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focusAfter) << "key " << c.key;
    }
}

TEST_F(InputAids, KeyToTabMovesAfterTheKeyBeingHandled)
{
    // Enter typed into txtUser moves on once txtUser has had the key.
    bool userSawEnter = false;
    QObject::connect(txtUser, &QLineEdit::returnPressed,
                     [&] { userSawEnter = QApplication::focusWidget() == txtUser; });
    // Calls KeyToTab while Return is still on its way to txtUser; returning false lets txtUser
    // handle the key, and returnPressed must still find txtUser focused, so the move has to come
    // afterwards.
    class EnterToTab : public QObject
    {
      public:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
                modFrmCtrl::KeyToTab(13);
            return false;
        }
    } filter;
    txtUser->installEventFilter(&filter);
    focus(txtUser);
    QTest::keyClick(txtUser, Qt::Key_Return);
    EXPECT_EVENTUALLY(QApplication::focusWidget() == txtName.data());
    EXPECT_TRUE(userSawEnter);
}

} // namespace
