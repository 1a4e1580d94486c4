#include "forms/ProgressWindow.h"
#include "forms/WindowsOnDemand.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ProgressWindow, ShowsTextAndBarAndHidesAgain)
{
    ProgressWindow window;
    auto* text = window.findChild<QLabel*>("lblProgress");
    auto* bar = window.findChild<QProgressBar*>("pbProgress");
    ASSERT_TRUE(text && bar);
    EXPECT_TRUE(window.isHidden());

    window.showProgress({"C/S 관리자", PROG " 파일을 받고 있습니다.\n500 / 1,000 바이트", 500, 1000});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "C/S 관리자");
    EXPECT_EQ(text->text(), PROG " 파일을 받고 있습니다.\n500 / 1,000 바이트");
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 500);

    // Totals beyond the bar's range, and an unknown total (a busy bar).
    window.showProgress({"C/S 관리자", "big", qint64(3) << 30, qint64(4) << 30});
    EXPECT_EQ(bar->maximum(), 4 << 20);
    EXPECT_EQ(bar->value(), 3 << 20);
    window.showProgress({"C/S 관리자", "unknown", 123, 0});
    EXPECT_EQ(bar->maximum(), 0);

    window.hideProgress();
    EXPECT_TRUE(window.isHidden());
}

// A program that makes its toolkit at its first window asks for it at the first progress shown
// and not before: hiding or asking for a cancel press shows nothing and makes nothing.
TEST(ProgressWindowOnDemand, MakesTheToolkitAndTheWindowAtTheFirstProgressShown)
{
    const auto progressWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmProgress"))
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    int made = 0;
    {
        ProgressWindowOnDemand progress([&] { ++made; });
        progress.hideProgress();
        EXPECT_FALSE(progress.cancelRequested());
        EXPECT_EQ(made, 0);
        EXPECT_EQ(progressWindow(), nullptr);

        progress.showProgress({"C/S 관리자", "first", 1, 10});
        progress.showProgress({"C/S 관리자", "second", 2, 10});
        EXPECT_EQ(made, 1);
        QWidget* window = progressWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->findChild<QLabel*>("lblProgress")->text(), "second");

        // Esc on the window is a cancel press, as on the window itself.
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(progress.cancelRequested());
        progress.hideProgress();
        EXPECT_TRUE(window->isHidden());
    }
    EXPECT_EQ(progressWindow(), nullptr);
}

// The button, Esc and the window manager's close button cancel; other keys do
// not (the operator may type ahead for the sign-in). The window stays up until
// whoever shows it has stopped, and a press outlives the window's hiding.
TEST(ProgressWindow, CancelButtonEscapeAndCloseCancel)
{
    const auto button = [](ProgressWindow& window) { return window.findChild<QPushButton*>("cmdCancel"); };
    const struct
    {
        const char* how;
        std::function<void(ProgressWindow&)> press;
        bool cancels;
    } presses[] = {
        {"click", [&](ProgressWindow& w) { QTest::mouseClick(button(w), Qt::LeftButton); }, true},
        {"Esc", [](ProgressWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, true},
        {"Esc on the button", [&](ProgressWindow& w) { QTest::keyClick(button(w), Qt::Key_Escape); }, true},
        {"space on the button", [&](ProgressWindow& w) { QTest::keyClick(button(w), Qt::Key_Space); }, true},
        {"closed", [](ProgressWindow& w) { w.close(); }, true},
        {"Enter on the button", [&](ProgressWindow& w) { QTest::keyClick(button(w), Qt::Key_Return); }, false},
        {"a letter", [](ProgressWindow& w) { QTest::keyClick(&w, Qt::Key_A); }, false},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.how);
        ProgressWindow window;
        ProgressPort::setPort(&window);
        window.showProgress({"C/S 관리자", "text", 1, 10});
        ASSERT_TRUE(button(window));
        EXPECT_EQ(button(window)->text(), "취소");
        EXPECT_TRUE(button(window)->isVisible());
        EXPECT_FALSE(ProgressPort::cancelled());

        p.press(window);

        EXPECT_EQ(ProgressPort::cancelled(), p.cancels);
        EXPECT_TRUE(window.isVisible());
        window.hideProgress();
        EXPECT_EQ(ProgressPort::cancelled(), p.cancels);
        ProgressPort::setPort(nullptr);
    }
    EXPECT_FALSE(ProgressPort::cancelled());
}

} // namespace
