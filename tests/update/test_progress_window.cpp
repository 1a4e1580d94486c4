#include "platform/ProgressWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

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

} // namespace
