// The main window: load, search, keys, colours, resize and unload.
#include "MainWindowFixture.h"

#include "FaultProxy.h"
#include "QtWait.h"
#include "app/AccountSearch.h"
#include "db/modMySQL_Func.h"
#include "forms/FrmFloatMsg.h"
#include "os/Clock.h"
#include "os/ProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmapCache>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <atomic>
#include <thread>

using AccountSearch::Blue;
using AccountSearch::Magenta;
using AccountSearch::Red;

namespace {

class FrmMainTest : public MainWindowFixture
{
  protected:
    // The layout file the window writes into the test's own program folder; a test can check
    // whether it exists.
    QString iniPath() const { return ProgramFolder::join(folder(), "FormIni/FrmMain.ini"); }
};

TEST_F(FrmMainTest, LoadsWithItsCaptionControlsAndAnEmptyGrid)
{
    openWindow();
    EXPECT_EQ(window->windowTitle(), "C/S 관리자(로벤지사용) v1.0.7");
    EXPECT_EQ(grid->MaxRows(), 0);
    EXPECT_EQ(grid->MaxCols(), 26);
    EXPECT_EQ(cell(3, 0), "유저ID");
    EXPECT_EQ(cell(18, 0), "☏");
    EXPECT_EQ(cell(26, 0), "차단");
    EXPECT_EQ(window->findChild<QPushButton*>("cmdBlock")->text(), "차단");
    EXPECT_EQ(window->findChild<QPushButton*>("cmdQuery")->text(), "조회(F5)");
    EXPECT_EQ(window->findChild<QPushButton*>("cmdClose")->text(), "닫기(&C)");
    EXPECT_EQ(txtUser->toolTip(), "검색Tip:  검색기호(=, %) 사용가능 (예: =qx ,  온결%, %상사)");
    EXPECT_TRUE(grid->hasFocus());
    // Four frozen columns keep the application ID through the user name in view while the grid
    // scrolls sideways.
    EXPECT_EQ(grid->ColsFrozen(), 4);
    EXPECT_EQ(dialogs.count(), 0);

    // Tab runs through the grid, cmdBlock, cmdClose, txtUser and cmdQuery.
    QStringList order;
    // Five Tabs from the grid bring focus back to it, so the cycle holds exactly these five
    // widgets.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, QStringList({"cmdBlock", "cmdClose", "txtUser", "cmdQuery", "spMain"}));
}

// The block button is red, the search button blue, the others the window's grey, on every style
// the program may run with (Fusion here, the Windows styles on Windows); painting them again
// draws the same faces and puts no new pixmap into the cache each time.
TEST_F(FrmMainTest, TheBlockAndSearchButtonsHaveTheirFaceColours)
{
    // windowsvista is offered only where the platform has it, so it is tried only when the factory
    // lists it.
    QStringList styles = {"fusion", "windows"};
    if (QStyleFactory::keys().contains("windowsvista", Qt::CaseInsensitive))
        styles << "windowsvista";
    // The program's style and the cache limit are kept, so both can be restored after the loop for
    // the tests that follow.
    const QString programStyle = QApplication::style()->name();
    const int cacheLimit = QPixmapCache::cacheLimit();
    for (const QString& name : styles) {
        SCOPED_TRACE(name.toStdString());
        QApplication::setStyle(name);
        // Compared lower-cased, since the style's name may be capitalised unlike the factory key.
        ASSERT_EQ(QApplication::style()->name().toLower(), name);
        // Each style gets a new window, the previous one and its database link closed first, so
        // openWindow connects afresh.
        if (window) {
            window->close();
            window.reset();
            modMySQL_Func::DBClose();
        }
        openWindow();
        const auto face = [&](const char* name) {
            auto* button = window->findChild<QPushButton*>(name);
            // Grabbing twice and comparing shows the second paint draws the same face as the
            // first.
            const QImage shot = button->grab().toImage();
            EXPECT_EQ(button->grab().toImage(), shot) << name;
            // The colour is read 4 pixels in from the left edge at mid-height.
            return shot.pixelColor(4, shot.height() / 2);
        };
        EXPECT_EQ(face("cmdBlock"), QColor(255, 128, 128));
        EXPECT_EQ(face("cmdQuery"), QColor(192, 192, 255));
        const QColor close = face("cmdClose");
        // The close button's grey is not pinned to a value: red and blue must lie within 10 of
        // each other on any style.
        EXPECT_LE(std::abs(close.red() - close.blue()), 10) << close.name().toStdString();

        // A pixmap put in the cache before many repaints is still there after them: the
        // repaints added none (each new one would push the oldest out).
        QPixmapCache::clear();
        // The limit is in kilobytes: 512 KB holds about 32 pixmaps of 64 by 64 at 4 bytes a pixel,
        // so 400 grabs that each inserted a pixmap would push the sentinel out.
        QPixmapCache::setCacheLimit(512);
        // Painted once before the sentinel goes in, so any pixmaps the faces keep are already
        // cached.
        face("cmdBlock");
        face("cmdQuery");
        QPixmap sentinel(64, 64);
        sentinel.fill(Qt::green);
        const QPixmapCache::Key key = QPixmapCache::insert(sentinel);
        for (int i = 0; i < 200; ++i) {
            window->findChild<QPushButton*>("cmdBlock")->grab();
            window->findChild<QPushButton*>("cmdQuery")->grab();
        }
        QPixmap found;
        EXPECT_TRUE(QPixmapCache::find(key, &found));
        QPixmapCache::setCacheLimit(cacheLimit);
    }
    QApplication::setStyle(programStyle);
}

TEST_F(FrmMainTest, TheTwentySixColumnsAsDesigned)
{
    openWindow();
    // A fresh grid with one column gives the grid's default width, the value expected for the
    // columns marked Default.
    SpreadGrid fresh;
    fresh.SetMaxCols(1);
    const double gridDefault = fresh.ColWidth(1);
    constexpr double Default = -1;
    const struct
    {
        const char* header;
        bool number;
        double width;
    } design[26] = {
        {"appid", false, Default}, {"프로그램", false, 8.58}, {"유저ID", false, 6.75},
        {"유저명", false, 9.00},   {"구매", false, 6.00},     {"사용기한", false, Default},
        {"동접", true, 3.00},      {"주문", true, 3.00},      {"e수발", true, 4.37},
        {"PDA-L", true, 4.00},     {"PDA-R", true, 4.62},     {"영업", true, 4.00},
        {"관리", true, 3.87},      {"용량", true, 4.50},      {"정", true, 3.00},
        {"BA", false, 2.50},       {"PS", false, 2.50},       {"☏", false, 2.50},
        {"차", false, 2.50},       {"오픈", false, 2.25},     {"계좌연동", true, 3.50},
        {"보안옵션", false, 4.25}, {"SMT발주", true, 4.25},   {"적용요금", true, 9.08},
        {"메모1", false, 10.75},   {"차단", false, Default},
    };
    ASSERT_EQ(grid->MaxCols(), 26);
    for (int col = 1; col <= 26; ++col) {
        const auto& c = design[col - 1];
        SCOPED_TRACE(col);
        EXPECT_EQ(cell(col, 0), QString::fromUtf8(c.header));
        grid->SetCol(col);
        // Row -1 addresses the column as a whole, so CellType reads the column's type and not one
        // cell's.
        grid->SetRow(-1);
        EXPECT_EQ(grid->CellType() == SpreadGrid::CellTypeNumber, c.number);
        // EXPECT_DOUBLE_EQ allows only a few units in the last place, so each width must equal its
        // design value, not merely round to it.
        EXPECT_DOUBLE_EQ(grid->ColWidth(col), c.width == Default ? gridDefault : c.width);
    }
}

TEST_F(FrmMainTest, InputRulesShowTheirMessageAndKeepTheGrid)
{
    openWindow();
    // One row first, so the test can see that rejected inputs leave the grid as it was.
    search("=ftest_a");
    ASSERT_EQ(grid->MaxRows(), 1);
    for (const QString& text : {QString(), QStringLiteral("%a%"), QStringLiteral(" a ")}) {
        // Each rejected search is announced with dialogs.expect(), matching the one box it shows.
        dialogs.expect();
        search(text);
        EXPECT_EQ(grid->MaxRows(), 1) << text.toStdString();
        // Focus is back in txtUser after each box, ready for the operator to correct the text.
        EXPECT_TRUE(txtUser->hasFocus());
    }
    ASSERT_EQ(dialogs.count(), 3);
    EXPECT_EQ(dialogs.texts(),
              QStringList({"유저를 입력하세요.", "%기호를 제외한 검색어를 2자 이상 입력하세요.",
                           "%기호를 제외한 검색어를 2자 이상 입력하세요."}));
    EXPECT_EQ(dialogs.last().caption, "C/S 관리자");
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Information);
}

TEST_F(FrmMainTest, SearchFillsRowsWithColoursAndPutsTheCursorOnTheLastRow)
{
    openWindow();
    // "ftest" is wrapped in % and finds all seven seed accounts, ftest_e once for each of its two
    // applications.
    search("ftest");
    // Ordered by application name, then user ID: "대형 앱" sorts before "온결 ERP".
    EXPECT_EQ(userIds(), QStringList({"ftest_e", "ftest'q", "ftest\\s", "ftest_a", "ftest_b", "ftest_c",
                                      "ftest_d", "ftest_e"}));
    // Column 6 is the limit date; its colour follows the seed dates counted from today.
    EXPECT_EQ(foreColor(6, rowOf("ftest_a")), Red);     // yesterday
    EXPECT_EQ(foreColor(6, rowOf("ftest_b")), Blue);    // today
    EXPECT_EQ(foreColor(6, rowOf("ftest_c")), Blue);    // in 2 days
    EXPECT_EQ(foreColor(6, rowOf("ftest_d")), Magenta); // in 3 days
    // ftest_e in application 1 has five days left and no expiry colour, so its colour is the
    // grid's default; application 40000 with a NULL date must show the same.
    const int defaultColor = foreColor(6, rowOf("ftest_e", 1));
    EXPECT_NE(defaultColor, Magenta);
    EXPECT_NE(defaultColor, Red);
    EXPECT_EQ(foreColor(6, rowOf("ftest_e", 40000)), defaultColor); // no date

    // ftest_b is seeded with app_active 0: its user ID is red and column 26 shows 0.
    const int blocked = rowOf("ftest_b");
    EXPECT_EQ(foreColor(3, blocked), Red);
    EXPECT_EQ(cell(26, blocked), "0");
    EXPECT_NE(foreColor(3, rowOf("ftest_a")), Red);

    // The PDA count goes right with pda_r_use 1, left otherwise; short or NULL options give zeros.
    EXPECT_EQ(cell(10, rowOf("ftest_a")), "0");
    EXPECT_EQ(cell(11, rowOf("ftest_a")), "4");
    EXPECT_EQ(cell(10, blocked), "4");
    EXPECT_EQ(cell(11, blocked), "0");
    EXPECT_EQ(cell(16, rowOf("ftest_d")), "1");
    EXPECT_EQ(cell(17, rowOf("ftest_d")), "2");
    EXPECT_EQ(cell(23, rowOf("ftest_c")), "0");
    EXPECT_EQ(cell(15, rowOf("ftest_a")), "1");
    EXPECT_EQ(cell(15, rowOf("ftest_c")), "");
    EXPECT_EQ(cell(15, rowOf("ftest_d")), "");

    // After the fill the cursor is on the last of the eight rows, in column 2.
    EXPECT_EQ(grid->ActiveRow(), 8);
    EXPECT_EQ(window->findChild<QPushButton*>("cmdBlock")->text(), "차단"); // the last row is active
    EXPECT_EQ(grid->ActiveCol(), 2);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(FrmMainTest, EmptyResultFloatsAMessageThatClosesByItself)
{
    openWindow();
    search("=ftest_a");
    ASSERT_EQ(grid->MaxRows(), 1);
    // A search without matches empties the grid and floats a notice instead of a box.
    search("nobody-has-this");
    EXPECT_EQ(grid->MaxRows(), 0);
    FrmFloatMsg* msg = FrmFloatMsg::loaded();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->lblMsg->text(), "관련자료가 한건도 없습니다.");
    // The notice closes itself within three seconds, with no action from the test.
    EXPECT_EVENTUALLY_WITHIN(FrmFloatMsg::loaded() == nullptr, 3000);
}

// Text the account tables cannot hold matches nothing, on every server, and says so.
TEST_F(FrmMainTest, TextTheTablesCannotHoldFindsNothing)
{
    openWindow();
    // Emoji and Thai text, alone, after a prefix or behind = or %, must each give the empty-result
    // notice and never an error box.
    for (const char* text : {"😀😀", "kim😀", "ภาษาไทย", "=ftest_a😀", "%กข"}) {
        SCOPED_TRACE(text);
        // One row first, so an empty grid afterwards proves the search itself cleared it.
        search("=ftest_a");
        ASSERT_EQ(grid->MaxRows(), 1);
        search(QString::fromUtf8(text));
        EXPECT_EQ(grid->MaxRows(), 0);
        FrmFloatMsg* msg = FrmFloatMsg::loaded();
        ASSERT_TRUE(msg);
        EXPECT_EQ(msg->lblMsg->text(), "관련자료가 한건도 없습니다.");
        // Unloaded in each pass, so the next pass's check sees its own notice.
        msg->unload();
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(FrmMainTest, FailedQueryShowsItsErrorAndLeavesTheGridEmpty)
{
    openWindow();
    search("=ftest_a");
    ASSERT_EQ(grid->MaxRows(), 1);
    // Renaming the app table makes the statement fail on the server with an unknown-table error;
    // the table is renamed back right after the search, before any assertion that could end the
    // test.
    ASSERT_TRUE(TestEnv::adminExec("RENAME TABLE app_admin.app TO app_admin.app_gone"));
    dialogs.expect();
    search("ftest");
    TestEnv::adminExec("RENAME TABLE app_admin.app_gone TO app_admin.app");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 1146 (")) << dialogs.last().text.toStdString();
    EXPECT_EQ(grid->MaxRows(), 0);
    // A failed statement shows only its error box, not the empty-result notice.
    EXPECT_FALSE(FrmFloatMsg::loaded());
}

// The server cannot be reached again: the connect box is the whole story, no "no data".
TEST_F(FrmMainTest, LostServerShowsOnlyTheConnectBox)
{
    openWindow();
    search("=ftest_a");
    ASSERT_EQ(grid->MaxRows(), 1);
    // The window's connection; with a wrong password the reconnect after the kill is refused with
    // error 1045.
    cMySQL& conn = *modMySQL_Func::g_Conn[0];
    conn.setPassword("no longer valid");
    // Killing the server thread of that connection leaves the next statement a broken link.
    ASSERT_TRUE(TestEnv::adminExec(QStringLiteral("KILL %1").arg(conn.thread_id())));
    dialogs.expect();
    search("ftest");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 1045 ")) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains("데이터베이스 서버에 접속할 수 없습니다."));
    EXPECT_EQ(grid->MaxRows(), 0);
    EXPECT_FALSE(FrmFloatMsg::loaded());
}

// The link breaks among the rows of a large search, which the grid takes as they arrive. Sent
// again, the search shows its rows once, in order, each with its own colours; when the
// reconnect fails too, the grid shows nothing of the rows that had arrived, and one box.
TEST_F(FrmMainTest, SearchCutAmongItsRowsShowsTheWholeResultOnceOrNothing)
{
    // Accounts of this test's own, deleted before it starts and again at the end.
    const char* const clean[] = {"DELETE FROM app_admin.app_priv WHERE user_id LIKE 'ctest%'",
                                 "DELETE FROM app_admin.app_user WHERE user_id LIKE 'ctest%'"};
    for (const char* sql : clean)
        ASSERT_TRUE(TestEnv::adminExec(QString::fromLatin1(sql)));
    // seq_1_to_3000 yields 1 to 3000; LPAD gives ctest00001 to ctest03000, which sort in the same
    // order as the expected list.
    ASSERT_TRUE(TestEnv::adminExec(
        "INSERT INTO app_admin.app_user (user_id, user_name) SELECT CONCAT('ctest', LPAD(seq, 5, '0')),"
        " CONCAT('연결 상사 ', seq) FROM app_admin.seq_1_to_3000"));
    // Every tenth account blocked.
    ASSERT_TRUE(TestEnv::adminExec(
        "INSERT INTO app_admin.app_priv (app_id, user_id, limitdate, pgoptions, app_active, bigo, use_demo,"
        " pda_r_use, bigo2) SELECT 1, CONCAT('ctest', LPAD(seq, 5, '0')), '2099-01-01', '00000041',"
        " seq % 10 <> 0, CONCAT('메모 ', seq), 0, 0, '로벤지사후불정산' FROM app_admin.seq_1_to_3000"));
    QStringList expected;
    for (int i = 1; i <= 3000; ++i)
        expected << QStringLiteral("ctest%1").arg(i, 5, 10, QLatin1Char('0'));

    for (const bool reconnectFails : {false, true}) {
        SCOPED_TRACE(reconnectFails ? "the reconnect fails" : "the reconnect succeeds");
        const QString address = QStringLiteral("127.0.0.%1").arg(reconnectFails ? 21 : 20);
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
        ASSERT_NE(proxy.port(), 0);
        // The window built next reaches the account server through this proxy.
        throughProxy(address);
        openWindow();
        // The answer is some 600 KB: the cut falls among its rows, after many have arrived.
        proxy.setDropAfterFault(reconnectFails);
        // The reply is cut 200000 bytes in, about a third of the way through its rows.
        proxy.failNextReply(FaultProxy::ReplyFault::Cut, 200000);
        if (reconnectFails)
            dialogs.expect();
        search("ctest");
        if (reconnectFails) {
            EXPECT_EQ(grid->MaxRows(), 0);
            ASSERT_EQ(dialogs.count(), 1);
            // A connection lost during the query answers error 2013, and the one box is all the
            // operator sees.
            EXPECT_TRUE(dialogs.last().text.startsWith("Error 2013 ")) << dialogs.last().text.toStdString();
        } else {
            // The whole result, once and in order: none of the rows that arrived before the cut
            // are repeated.
            EXPECT_EQ(userIds(), expected);
            EXPECT_EQ(foreColor(3, rowOf("ctest00010")), Red);
            EXPECT_NE(foreColor(3, rowOf("ctest00011")), Red);
            EXPECT_EQ(cell(26, rowOf("ctest02990")), "0");
            EXPECT_EQ(grid->ActiveRow(), 3000);
            EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
        }
        // Torn down in each pass as TearDown would, so the next pass builds a new window through
        // its own proxy.
        window->close();
        window.reset();
        dialogs.clear();
        modMySQL_Func::DBClose();
        throughProxy(QString());
    }
    for (const char* sql : clean)
        TestEnv::adminExec(QString::fromLatin1(sql));
}

// The slow log is of the server's statement: a search is timed from sending it to its last row's
// arrival, on the call's thread, and the grid's fill (during and after the transfer) does not
// count. The clock below tells each thread its own time: the call's thread reads when the
// transfer ended, the window's thread reads the start and, later, the end of its fill.
TEST_F(FrmMainTest, SlowLogTimesTheSearchStatementNotTheGridFill)
{
    openWindow();
    // The test runs on the window's thread; any other thread reading the clock is the call's.
    const std::thread::id windowThread = std::this_thread::get_id();
    const struct
    {
        std::uint32_t transferMs, fillEndMs;
        const char* logged; // the duration the slow log shows, or none
    } cases[] = {
        {10, 5000, nullptr}, // a quick statement and a slow fill: not slow
        {4000, 9000, "4"},   // a slow statement: its own time
        {3000, 3000, "3"},
    };
    const QString slowLog = ProgramFolder::join(folder(), "log/SQLLog_" + QDate::currentDate().toString("MMdd") +
                                                              "_slow.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transferMs);
        // Removed before each case, so only this search's lines are read.
        QFile::remove(slowLog);
        std::atomic<int> windowReads{0};
        Clock::setTickSource([&] {
            // Start is 4096 ms short of the 32-bit wrap: a fill end of 5000 ms reads 904, and only
            // a difference taken modulo 2^32 gives back 5000.
            constexpr std::uint32_t Start = 0xFFFFF000; // across the wrap
            if (std::this_thread::get_id() != windowThread)
                return Start + c.transferMs;
            return windowReads++ == 0 ? Start : Start + c.fillEndMs;
        });
        search("ftest");
        // Cleared straight after the search, so nothing later reads the fixed ticks.
        Clock::setTickSource({});
        EXPECT_GT(grid->MaxRows(), 0);
        QStringList durations;
        QFile file(slowLog);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                QString text;
                if (!line.trimmed().isEmpty() &&
                    modMySQL_Func::DecodeLogLine(QString::fromLatin1(line.trimmed()), &text))
                    durations << text.section('\t', 1, 1);
            }
        }
        EXPECT_EQ(durations, c.logged ? QStringList{c.logged} : QStringList());
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(FrmMainTest, KeysRouteFromAnywhereInTheWindow)
{
    openWindow();
    txtUser->setText("=ftest_a");
    grid->setFocus();
    // F5 pressed in the grid searches the text already in txtUser.
    QTest::keyClick(grid, Qt::Key_F5);
    EXPECT_EQ(grid->MaxRows(), 1);

    grid->setFocus();
    // F3 moves focus to txtUser and selects its whole text.
    QTest::keyClick(grid, Qt::Key_F3);
    EXPECT_TRUE(txtUser->hasFocus());
    EXPECT_EQ(txtUser->selectedText(), "=ftest_a");

    // Down moves to the next control and Up to the previous one; the focus change is awaited,
    // since it may arrive only after the key.
    QTest::keyClick(txtUser, Qt::Key_Down);
    EXPECT_EVENTUALLY(QApplication::focusWidget()->objectName() == "cmdQuery");
    txtUser->setFocus();
    QTest::keyClick(txtUser, Qt::Key_Up);
    EXPECT_EVENTUALLY(QApplication::focusWidget()->objectName() == "cmdClose");

    EXPECT_EQ(processEnds, 0);
    grid->setFocus();
    // Escape from the grid ends through the counting hook and hides the window.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(processEnds, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(FrmMainTest, EnterOnAFocusedButtonPressesIt)
{
    openWindow();
    txtUser->setText("=ftest_a");
    txtUser->setFocus();
    QTest::keyClick(txtUser, Qt::Key_Down);
    ASSERT_EVENTUALLY(QApplication::focusWidget()->objectName() == "cmdQuery");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(grid->MaxRows(), 1) << "Enter on cmdQuery searches";

    auto* cmdBlock = window->findChild<QPushButton*>("cmdBlock");
    cmdBlock->setFocus(Qt::TabFocusReason);
    // The confirmation is answered No, so the Enter key presses cmdBlock without blocking
    // anything.
    dialogs.expect(Dialogs::Answer::No);
    QTest::keyClick(cmdBlock, Qt::Key_Enter);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "정말로 [차단]하시겠습니까?");

    auto* cmdClose = window->findChild<QPushButton*>("cmdClose");
    cmdClose->setFocus(Qt::TabFocusReason);
    // Return on cmdClose ends through the hook as Escape does.
    QTest::keyClick(cmdClose, Qt::Key_Return);
    EXPECT_EQ(processEnds, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(FrmMainTest, ResizeKeepsTheMinimumAndTheGridMargins)
{
    openWindow();
    window->resize(100, 100);
    QApplication::processEvents();
    // The minimum frame, with integer division: 4635 / 15 - 8 is 301 wide, 5000 / 15 - 27 is 306
    // high.
    EXPECT_GE(window->frameGeometry().width(), 4635 / 15 - 8);
    EXPECT_GE(window->frameGeometry().height(), 5000 / 15 - 27);
    window->resize(900, 600);
    QApplication::processEvents();
    auto* pnlList = window->findChild<QWidget*>("pnlList");
    EXPECT_EQ(pnlList->width(), 900);
    // The grid keeps equal margins: its left offset is repeated at the right, its top offset at
    // the bottom of pnlList.
    EXPECT_EQ(grid->width(), 900 - 2 * grid->x());
    EXPECT_EQ(grid->height(), pnlList->height() - 2 * grid->y());
    // The status bar sits at the foot of a 600-pixel-high window, its last pixel row 599.
    EXPECT_EQ(window->findChild<QStatusBar*>("StatusBar1")->geometry().bottom(), 599);
}

TEST_F(FrmMainTest, LayoutIsSavedOnlyWhenMovedAndComesBack)
{
    openWindow();
    QApplication::processEvents();
    // Closing a window that was never moved or resized writes no layout file.
    window->close();
    EXPECT_FALSE(QFile::exists(iniPath()));
    window.reset();

    openWindow();
    QApplication::processEvents();
    window->move(37, 21);
    window->resize(700, 500);
    QApplication::processEvents();
    // The frame after the move and resize is what the third window must come back with.
    const QRect saved = window->frameGeometry();
    window->close();
    ASSERT_TRUE(QFile::exists(iniPath()));
    window.reset();

    openWindow();
    EXPECT_EQ(window->frameGeometry(), saved);
}

TEST_F(FrmMainTest, ColumnWidthsAreSavedWhenChanged)
{
    openWindow();
    // The signal makes the window save the current widths; columns 3 and 4 have their design
    // widths 6.75 and 9.00, the latter written as 9.
    emit grid->ColWidthChange(3, 4);
    QFile ini(ProgramFolder::join(folder(), "FormIni/FrmMain.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains("[spMain_ColsWidth]"));
    // The leading newline ties the key to the start of a line, so "13=6.75" could not match it.
    EXPECT_TRUE(text.contains("\n3=6.75"));
    EXPECT_TRUE(text.contains("\n4=9"));
}

} // namespace
