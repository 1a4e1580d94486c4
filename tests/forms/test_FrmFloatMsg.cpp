/*
 * Checks the floating message that ShowFloatMsg puts up: its designed look, its closing by timer,
 * click or Enter, its replacement by the next message, its modal and modeless forms, and
 * SetTopMost on plain widgets. Each test shows a message through modFloatMsg, then inspects it
 * through FrmFloatMsg::loaded(), which names the current message, and visibleMessages, which scans
 * the top-level windows. A closed or replaced message is hidden and loaded() cleared at once, but
 * the widget is deleted later, so tests hold it in a QPointer and wait for it to turn null.
 * TearDown unloads what a test left and flushes deferred deletes, so each test starts with no
 * message.
 */
#include "forms/FrmFloatMsg.h"
#include "QtWait.h"
#include "forms/modFloatMsg.h"

#include "forms/Twips.h"

#include "LiveDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace modFloatMsg;

namespace {

// Long enough never to fire while a test looks at the message.
constexpr std::int16_t LongDelay = 30000;

// Only visible windows count, so a replaced message that is hidden but not yet deleted is left
// out, and shown() sees a single message.
QList<FrmFloatMsg*> visibleMessages()
{
    QList<FrmFloatMsg*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* message = qobject_cast<FrmFloatMsg*>(window); message && message->isVisible())
            found << message;
    }
    return found;
}

class FloatMsg : public ::testing::Test
{
  protected:
    // Without delivering the DeferredDelete events here, the unloaded window would linger as a
    // top-level widget into the next test.
    void TearDown() override
    {
        if (FrmFloatMsg* message = FrmFloatMsg::loaded())
            message->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The message on screen, checked to be the only one.
    static FrmFloatMsg* shown()
    {
        // loaded() is returned even when a check fails, so the test goes on to report its own
        // failures; it may be null.
        const auto messages = visibleMessages();
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.value(0), FrmFloatMsg::loaded());
        return FrmFloatMsg::loaded();
    }
};

TEST_F(FloatMsg, LooksAsDesignedAndStaysOnTopWhenModeless)
{
    ShowFloatMsg("관련자료가 한건도 없습니다.", LongDelay, Modeless);
    FrmFloatMsg* message = shown();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->objectName(), "FrmFloatMsg");
    EXPECT_EQ(message->size(), QSize(Twips::toPixels(6390), Twips::toPixels(765)));
    EXPECT_TRUE(message->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(message->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(message->isModal());
    EXPECT_EQ(message->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());

    auto* label = message->findChild<QLabel*>("lblMsg");
    ASSERT_EQ(label, message->lblMsg);
    EXPECT_EQ(label->text(), "관련자료가 한건도 없습니다.");
    EXPECT_EQ(label->geometry(),
              QRect(Twips::toPixels(105), Twips::toPixels(255), Twips::toPixels(6180), Twips::toPixels(285)));
    EXPECT_EQ(label->font().family(), "굴림");
    EXPECT_EQ(label->font().pointSize(), 12);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(message->findChild<QTimer*>("Timer1"), message->Timer1);
    EXPECT_EQ(message->Timer1->interval(), LongDelay);

    // The corner pixel (0,0) and the middle pixel (212,25) of the 425 by 50 picture must differ,
    // which a plain fill would not.
    const QImage picture = FrmFloatMsg::backgroundPicture().toImage();
    EXPECT_EQ(picture.size(), QSize(425, 50));
    EXPECT_NE(picture.pixelColor(0, 0), picture.pixelColor(212, 25)) << "a frame around the face";
}

TEST_F(FloatMsg, MarkupInTheTextIsShownAsTyped)
{
    ShowFloatMsg("<b>kim</b> 차단 하였습니다.", LongDelay, Modeless);
    // Plain text, so the <b> tags appear on screen as typed instead of making the name bold.
    EXPECT_EQ(shown()->lblMsg->textFormat(), Qt::PlainText);
}

TEST_F(FloatMsg, ClosesByItsTimerOnce)
{
    // A 50 ms delay: the timer runs right after showing, and once it fires the form is deleted and
    // loaded() cleared.
    ShowFloatMsg("차단 하였습니다.", 50, Modeless);
    QPointer<FrmFloatMsg> message = shown();
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->Timer1->isActive());
    EXPECT_EVENTUALLY(message.isNull());
    EXPECT_EQ(FrmFloatMsg::loaded(), nullptr);
    EXPECT_TRUE(visibleMessages().isEmpty());
}

TEST_F(FloatMsg, ClickOnWindowOrLabelOrEnterClosesWhileTheTimerRuns)
{
    // Four ways to close: a left click on the window near its top edge, above the label; a left
    // click on the label; Return; and keypad Enter.
    const std::function<void(FrmFloatMsg*)> actions[] = {
        [](FrmFloatMsg* m) { QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(400, 5)); },
        [](FrmFloatMsg* m) { QTest::mouseClick(m->lblMsg, Qt::LeftButton); },
        [](FrmFloatMsg* m) { QTest::keyClick(m, Qt::Key_Return); },
        [](FrmFloatMsg* m) { QTest::keyClick(m, Qt::Key_Enter, Qt::KeypadModifier); },
    };
    for (const auto& act : actions) {
        ShowFloatMsg("메시지", LongDelay, Modeless);
        QPointer<FrmFloatMsg> message = shown();
        act(message);
        // Right after the action the message is hidden or already gone and loaded() is cleared;
        // the deletion follows through the event loop.
        EXPECT_TRUE(!message || message->isHidden());
        EXPECT_EQ(FrmFloatMsg::loaded(), nullptr);
        EXPECT_EVENTUALLY(message.isNull());
    }
}

TEST_F(FloatMsg, OtherKeysAndButtonsLeaveItOpen)
{
    ShowFloatMsg("메시지", LongDelay, Modeless);
    FrmFloatMsg* message = shown();
    QTest::keyClick(message, Qt::Key_Escape);
    QTest::keyClick(message, Qt::Key_Space);
    QTest::mouseClick(message, Qt::RightButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(FrmFloatMsg::loaded(), message);
}

TEST_F(FloatMsg, WithoutADelayNothingButTheNextMessageClosesIt)
{
    // A delay of 0 starts no timer, and clicks and Enter leave the message open too; only the next
    // ShowFloatMsg removes it.
    ShowFloatMsg("메시지", 0, Modeless);
    QPointer<FrmFloatMsg> message = shown();
    EXPECT_FALSE(message->Timer1->isActive());
    QTest::mouseClick(message, Qt::LeftButton);
    QTest::mouseClick(message->lblMsg, Qt::LeftButton);
    QTest::keyClick(message, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());

    // A negative delay of -5 acts like 0: the new message gets no running timer.
    ShowFloatMsg("다음", -5, Modeless);
    EXPECT_TRUE(!message || message->isHidden());
    EXPECT_FALSE(FrmFloatMsg::loaded()->Timer1->isActive());
}

TEST_F(FloatMsg, ASecondMessageReplacesTheFirstAtOnce)
{
    ShowFloatMsg("첫째", LongDelay, Modeless);
    QPointer<FrmFloatMsg> first = shown();
    ShowFloatMsg("둘째", LongDelay, Modeless);
    // The first is hidden and its timer stopped before ShowFloatMsg returns, so that timer can no
    // longer fire.
    EXPECT_TRUE(!first || first->isHidden());
    EXPECT_TRUE(!first || !first->Timer1->isActive());
    FrmFloatMsg* second = shown();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->lblMsg->text(), "둘째");
    EXPECT_EVENTUALLY(first.isNull());
}

TEST_F(FloatMsg, ModalReturnsOnlyAfterItHasClosed)
{
    bool sawItModal = false;
    QPointer<FrmFloatMsg> seen;
    // A modal ShowFloatMsg returns only after the message closes, so this check runs from a
    // zero-delay timer inside its modal loop and closes it with Return.
    QTimer::singleShot(0, [&] {
        seen = FrmFloatMsg::loaded();
        sawItModal =
            seen && seen->isVisible() && seen->isModal() && QApplication::activeModalWidget() == seen;
        if (seen)
            QTest::keyClick(seen, Qt::Key_Return);
    });
    ShowFloatMsg("해제 하였습니다.", LongDelay, Modal);
    EXPECT_TRUE(sawItModal);
    EXPECT_TRUE(seen.isNull()) << "released on return";
    EXPECT_EQ(FrmFloatMsg::loaded(), nullptr);

    // And by its timer alone.
    ShowFloatMsg("해제 하였습니다.", 50, Modal);
    // With only the 50 ms timer, the modal call returns once the timer has closed and released the
    // message.
    EXPECT_EQ(FrmFloatMsg::loaded(), nullptr);
    EXPECT_TRUE(visibleMessages().isEmpty());
}

TEST_F(FloatMsg, AModalMessageReplacesAModelessOne)
{
    ShowFloatMsg("첫째", LongDelay, Modeless);
    QPointer<FrmFloatMsg> first = shown();
    bool firstGone = false;
    // Runs inside the modal loop of the second message; by then the modeless first must already be
    // hidden or deleted.
    QTimer::singleShot(0, [&] {
        firstGone = !first || first->isHidden();
        QTest::keyClick(FrmFloatMsg::loaded(), Qt::Key_Return);
    });
    ShowFloatMsg("둘째", LongDelay, Modal);
    EXPECT_TRUE(firstGone);
}

// A box opened while the message is the active window: the message goes by
// its timer while the box is up and must not take the box along.
TEST_F(FloatMsg, ABoxOpenedOverTheMessageOutlivesIt)
{
    QWidget main;
    main.setObjectName("main");
    main.resize(300, 200);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    // The 300 ms timer expires while the box opened below is still up.
    ShowFloatMsg("관련자료가 한건도 없습니다.", 300, Modeless);
    QPointer<FrmFloatMsg> message = FrmFloatMsg::loaded();
    ASSERT_TRUE(message);
    message->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(message));

    LiveDialogs dialogs;
    QPointer<QWidget> parent;
    bool outlived = false;
    // Runs while the box is on screen: waits for the timer to delete the message, then records
    // whether the box survived it; the queued Return answers the box afterwards.
    dialogs.whileShown = [&](QMessageBox& box) {
        parent = box.parentWidget();
        QPointer<QMessageBox> guard(&box);
        EXPECT_EVENTUALLY(message.isNull());
        outlived = guard && guard->isVisible();
    };
    dialogs.press(Qt::Key_Return);
    Dialogs::Box box;
    box.text = QStringLiteral("오류로 인해 수정할 수 없습니다.");
    EXPECT_EQ(Dialogs::show(box), Dialogs::Answer::Ok);
    EXPECT_TRUE(outlived);
    // The box must not belong to the message, or the message's deletion would take the box along.
    EXPECT_TRUE(parent.isNull() || parent == &main) << parent->objectName().toStdString();
    EXPECT_EQ(dialogs.count(), 1);
}

// SetTopMost only adds WindowStaysOnTopHint; since changing window flags in Qt hides a shown
// window, the test checks that a shown window stays visible in place, a hidden one stays hidden,
// and a null pointer is accepted.
TEST(SetTopMost, KeepsPlaceSizeAndVisibility)
{
    QWidget window;
    window.setGeometry(120, 90, 300, 200);
    window.show();
    const QRect before = window.geometry();
    SetTopMost(&window);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.geometry(), before);
    EXPECT_TRUE(window.isVisible());

    QWidget hidden;
    hidden.setGeometry(10, 20, 30, 40);
    SetTopMost(&hidden);
    EXPECT_TRUE(hidden.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(hidden.geometry(), QRect(10, 20, 30, 40));
    EXPECT_FALSE(hidden.isVisible());

    SetTopMost(nullptr);
}

} // namespace
