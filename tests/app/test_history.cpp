// Block history of the account under the cursor, against the sandbox's administrator log.
#include "MainWindowFixture.h"

#include "QtWait.h"
#include "app/BlockHistory.h"
#include "app/FrmBlockHistory.h"
#include "db/modMySQL_Func.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

using Dialogs::Answer;

namespace {

// Expected text of header row 0 of a history window's grid, read from column 1 to MaxCols in
// order. It includes the id column, which rows() leaves out, so the window's grid has eight
// columns.
const QStringList LogHeaders = {"id",     "logtime", "컴퓨터명", "IP주소",
                                "유저ID", "구분",    "처리",     "프로그램ID"};

// Drives the main window's grid to open history windows and to block accounts, and reads a history
// window's grid back as plain text so that tests can compare whole rows.
class HistoryTest : public MainWindowFixture
{
  protected:
    // Searches exactly one user ID, puts the cursor on its row of the application and presses Ctrl+L.
    FrmBlockHistory* openHistory(const QString& userId, int appId)
    {
        search("=" + userId);
        const int row = rowOf(userId, appId);
        // rowOf returns 0 when the account is not listed. EXPECT rather than ASSERT lets the
        // helper go on, and the null that find then gives is what callers ASSERT on.
        EXPECT_GT(row, 0) << userId.toStdString();
        // SetActiveCell takes the column first and the 1-based row second, the same order GetText
        // uses.
        grid->SetActiveCell(3, row);
        // Ctrl+L is a window shortcut, so the main window is made active and the grid given focus
        // before the key press; otherwise the key would not reach the shortcut.
        activate();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_L, Qt::ControlModifier);
        // Returns null when no window is open for this account and application. For an account
        // already shown, it returns the same window again, as the last check of the next-but-one
        // test relies on.
        return FrmBlockHistory::find(userId, appId);
    }
    // The window's grid: the header row, then each row without its id and time, columns joined by TABs.
    static QStringList headers(FrmBlockHistory* w)
    {
        QStringList cells;
        // Row 0 is the header row; columns are 1-based and MaxCols is inclusive.
        for (int col = 1; col <= w->grid()->MaxCols(); ++col)
            cells << text(w, col, 0);
        return cells;
    }
    static QStringList rows(FrmBlockHistory* w)
    {
        // With MaxRows at 0 the list is empty. Reading starts at column 2, so only the id is
        // dropped and the time stays: each line has seven TAB-separated fields against eight
        // headers.
        QStringList lines;
        for (int row = 1; row <= w->grid()->MaxRows(); ++row) {
            QStringList cells;
            for (int col = 2; col <= w->grid()->MaxCols(); ++col)
                cells << text(w, col, row);
            lines << cells.join('\t');
        }
        return lines;
    }
    static QString text(FrmBlockHistory* w, int col, int row)
    {
        QString value;
        // GetText fills its out parameter; value stays empty if nothing is written to it.
        w->grid()->GetText(col, row, value);
        return value;
    }
    void block(const QString& userId)
    {
        // rowOf without an application ID, so the account must already be listed by an earlier
        // search. On an account that is already blocked, the same button writes the opposite kind
        // of row, as the next test but two shows.
        grid->SetActiveCell(3, rowOf(userId));
        // Queues a Yes for the confirmation box that the click raises.
        dialogs.expect(Answer::Yes);
        window->findChild<QPushButton*>("cmdBlock")->click();
    }
};

TEST_F(HistoryTest, StatementQuotesTheAccountAndPutsTheNewestFirst)
{
    // Passed in as the order clause; an empty clause gives a statement with no ORDER BY at all, as
    // the last check shows.
    const QString newest = "`logtime` DESC, `id` DESC";
    struct Case
    {
        QString user;
        qint64 appId;
        QString statement;
    } cases[] = {
        {"kim01", 1, "SELECT * FROM cs_admin_log WHERE user_id = 'kim01' AND app_id = 1 ORDER BY " + newest},
        {"o'brien", 1,
         "SELECT * FROM cs_admin_log WHERE user_id = 'o''brien' AND app_id = 1 ORDER BY " + newest},
        {"back\\slash", 40000,
         "SELECT * FROM cs_admin_log WHERE user_id = 'back\\\\slash' AND app_id = 40000 ORDER BY " + newest},
    };
    // The cases show the quoting: a quote inside the ID is doubled, a backslash is doubled, and
    // the application ID is written as a bare number.
    for (const Case& c : cases)
        EXPECT_EQ(BlockHistory::Statement(c.user, c.appId, newest), c.statement) << c.user.toStdString();
    EXPECT_EQ(BlockHistory::Statement("kim01", 1, QString()),
              "SELECT * FROM cs_admin_log WHERE user_id = 'kim01' AND app_id = 1");

    // The order comes from the server's own description of the table.
    openWindow();
    RecordsetPtr rs;
    // A count above zero is required before the recordset is used.
    ASSERT_GT(modMySQL_Func::DBQuery(rs, BlockHistory::ColumnsStatement()), 0);
    EXPECT_EQ(BlockHistory::NewestFirst(*rs), newest);
}

// From the cases: the first date, datetime or timestamp column comes first, then the first
// auto_increment column, even when the counter is listed earlier (case one). A second time column
// is ignored (case three), a backquote in a name is doubled (case four), and a plain int is no
// counter, so no match gives an empty string.
TEST_F(HistoryTest, NewestFirstFollowsTheTablesTimeAndCounterColumns)
{
    struct Column
    {
        const char* field;
        const char* type;
        const char* extra;
    };
    struct Case
    {
        std::vector<Column> columns;
        QString expected;
    } cases[] = {
        {{{"id", "int(11)", "auto_increment"}, {"logtime", "timestamp", ""}, {"bigo", "varchar(100)", ""}},
         "`logtime` DESC, `id` DESC"},
        {{{"no", "bigint(20) unsigned", "auto_increment"}, {"bigo", "varchar(100)", ""}}, "`no` DESC"},
        {{{"bigo", "varchar(100)", ""},
          {"at", "datetime(6)", "on update current_timestamp(6)"},
          {"later", "timestamp", ""}},
         "`at` DESC"},
        {{{"day", "date", ""}, {"ti`ck", "int", "auto_increment"}}, "`day` DESC, `ti``ck` DESC"},
        {{{"loghost", "varchar(100)", ""}, {"logtype", "int(11)", ""}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // Builds in memory the six-field shape of the server's column description. Only Field,
        // Type and Extra (indexes 0, 1 and 5) are filled, and rows are added between Open and
        // UpdateBatch.
        Recordset rs;
        for (const char* name : {"Field", "Type", "Null", "Key", "Default", "Extra"})
            rs.AppendField(name);
        rs.Open();
        for (const Column& col : c.columns) {
            rs.AddNew();
            rs.SetValue(0, QString::fromUtf8(col.field));
            rs.SetValue(1, QString::fromUtf8(col.type));
            rs.SetValue(5, QString::fromUtf8(col.extra));
        }
        rs.UpdateBatch();
        EXPECT_EQ(BlockHistory::NewestFirst(rs), c.expected);
    }
}

TEST_F(HistoryTest, AccountsWithNoneOneAndSeveralRows)
{
    openWindow();

    FrmBlockHistory* none = openHistory("kim01", 1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isVisible());
    // The title carries the user ID and the application's name.
    EXPECT_EQ(none->windowTitle(), "차단 이력 - kim01 (온결 ERP)");
    EXPECT_EQ(headers(none), LogHeaders);
    // An empty history shows zero rows plus its own status text, which differs from the unreadable
    // one tested below.
    EXPECT_EQ(none->grid()->MaxRows(), 0);
    EXPECT_EQ(none->statusText(), "차단 이력이 없습니다.");

    FrmBlockHistory* one = openHistory("o'brien", 1);
    ASSERT_TRUE(one);
    // Each account gets a window of its own.
    EXPECT_NE(one, none);
    EXPECT_EQ(rows(one), QStringList({"2024-03-01 09:30:00\tCS-DESK01\t10.0.0.11\to'brien\t9\t차단\t1"}));
    EXPECT_EQ(one->statusText(), "차단 이력 1건");

    // Newest first; the two rows of one second in the order they were written, newest first.
    FrmBlockHistory* several = openHistory("back\\slash", 1);
    ASSERT_TRUE(several);
    EXPECT_EQ(rows(several), QStringList({
                                 "2024-01-03 10:00:00\tCS-DESK03\t10.0.0.13\tback\\slash\t9\t차단\t1",
                                 "2024-01-03 10:00:00\tCS-DESK02\t10.0.0.12\tback\\slash\t9\t해제\t1",
                                 "2024-01-02 09:00:00\tCS-DESK02\t10.0.0.12\tback\\slash\t9\t차단\t1",
                                 "2023-12-31 23:59:59\tCS-DESK01\t10.0.0.11\tback\\slash\t9\t차단\t1",
                             }));
    EXPECT_EQ(several->statusText(), "차단 이력 4건");
    // Neither an empty history nor a full one raises a dialog.
    EXPECT_EQ(dialogs.count(), 0);

    // The same account again brings its one window back.
    EXPECT_EQ(openHistory("o'brien", 1), one);
}

TEST_F(HistoryTest, OpenHistoryShowsTheBlockAndUnblockJustDone)
{
    openWindow();
    FrmBlockHistory* history = openHistory("ftest_a", 1);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->grid()->MaxRows(), 0);

    // Widens the list so that block() can find ftest_a and, later, ftest_c by rowOf alone.
    search("ftest");
    block("ftest_a");
    // The already open window picks up the new row without any further key press or refresh call.
    ASSERT_EQ(rows(history).size(), 1);
    EXPECT_TRUE(rows(history)[0].endsWith("\tftest_a\t9\t차단\t1")) << rows(history)[0].toStdString();
    EXPECT_EQ(history->statusText(), "차단 이력 1건");

    block("ftest_a");
    ASSERT_EQ(rows(history).size(), 2);
    EXPECT_TRUE(rows(history)[0].endsWith("\t해제\t1"));
    EXPECT_TRUE(rows(history)[1].endsWith("\t차단\t1"));

    // Another account's block leaves this window alone.
    block("ftest_c");
    EXPECT_EQ(rows(history).size(), 2);
    EXPECT_FALSE(FrmBlockHistory::find("ftest_c", 1));
}

TEST_F(HistoryTest, NothingUnderTheCursorOpensNoWindow)
{
    openWindow();
    // Queues one box with no answer given, for the message that replaces the window.
    dialogs.expect();
    window->ShowBlockHistory();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "먼저 처리할 사용자에 커서를 두고 실행하세요.");
    EXPECT_TRUE(window->findChildren<FrmBlockHistory*>().isEmpty());
}

// A history that cannot be read says so; it never passes for an empty one.
TEST_F(HistoryTest, UnreadableLogIsNotAnEmptyHistory)
{
    openWindow();
    FrmBlockHistory* history = openHistory("o'brien", 1);
    ASSERT_TRUE(history);
    // Renaming the log table makes the read fail on the server.
    ASSERT_TRUE(TestEnv::adminExec("RENAME TABLE app_admin.cs_admin_log TO app_admin.cs_admin_log_gone"));
    dialogs.expect();
    const bool read = history->Refresh();
    // Restored before any check, because a failing ASSERT returns early and would leave the table
    // renamed for later tests.
    TestEnv::adminExec("RENAME TABLE app_admin.cs_admin_log_gone TO app_admin.cs_admin_log");
    EXPECT_FALSE(read);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 1146 (")) << dialogs.last().text.toStdString();
    EXPECT_EQ(history->grid()->MaxRows(), 0);
    // A failed read leaves the grid empty but sets a status text of its own, so it does not read
    // as no history.
    EXPECT_EQ(history->statusText(), "차단 이력을 읽을 수 없습니다.");

    // F5 in the window reads it again.
    QApplication::setActiveWindow(history);
    // The F5 shortcut needs the history window to be the active one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(history));
    QTest::keyClick(history->grid(), Qt::Key_F5);
    EXPECT_EVENTUALLY(history->grid()->MaxRows() == 1); // the button's shortcut clicks it a moment later
    EXPECT_EQ(history->statusText(), "차단 이력 1건");
}

TEST_F(HistoryTest, ContextMenuOffersHistoryAndCsvWithTheirShortcuts)
{
    openWindow();
    search("ftest");
    // More than two rows, so the cursor can start on row 1 and be moved by the right click.
    ASSERT_GT(grid->MaxRows(), 2);
    auto* frozen = grid->findChild<QTableView*>("frozenColumns");
    ASSERT_TRUE(frozen);

    // A right click on a row makes it the row under the cursor, and opens the menu, over the
    // columns that stay in place (the user ID) as over the others.
    struct Case
    {
        const char* user;
        QAbstractItemView* view;
        int col;
    } cases[] = {{"ftest_c", grid, 7}, {"ftest_d", frozen, 3}};
    for (const Case& c : cases) {
        // Reset to row 1 each time, so the ActiveRow check proves that the right click moved it.
        grid->SetActiveCell(3, 1);
        const int row = rowOf(c.user);
        QStringList items;
        // The menu runs its own event loop and blocks sendEvent, so a zero timer inspects and
        // closes it from inside that loop. It waits up to 3000 ms for a popup; if none shows,
        // items stays empty and the check fails.
        QTimer::singleShot(0, [&] {
            if (!ACCT_WAIT_FOR(QApplication::activePopupWidget(), 3000))
                return;
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    items << a->text() + " | " + a->shortcut().toString();
                menu->close();
            }
        });
        // Grid rows and columns are 1-based, model indexes 0-based: row 4, column 3 becomes index
        // (3, 2).
        const QPoint at = c.view->visualRect(c.view->model()->index(row - 1, c.col - 1)).center();
        QTest::mouseClick(c.view->viewport(), Qt::RightButton, {}, at);
        // The synthetic click alone does not deliver a context-menu event, so one is sent to the
        // same viewport at the same point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, c.view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(c.view->viewport(), &event);
        EXPECT_EQ(items, QStringList({"차단 이력 | Ctrl+L", "CSV로 저장… | Ctrl+S"})) << c.col;
        EXPECT_EQ(grid->ActiveRow(), row) << c.col;
    }
}

} // namespace
