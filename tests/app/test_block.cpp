// Block and unblock against the sandbox, reading the server's rows back.
#include "MainWindowFixture.h"

#include "FaultProxy.h"
#include "ServerGeneralLog.h"

#include "app/AccountSearch.h"
#include "app/FrmMain.h"
#include "app/LostChange.h"
#include "app/FrmBlockHistory.h"
#include "app/modHostInfo.h"
#include "db/cMySQL.h"
#include "db/modMySQL_Func.h"
#include "forms/FrmFloatMsg.h"
#include "os/WholeFile.h"

#include <QApplication>
#include <QFile>
#include <QLockFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <optional>

using Dialogs::Answer;

namespace {

// The journal of changes whose outcome the desk could not learn.
QString journalPath(const QString& folder)
{
    return folder + QStringLiteral("/unsettled-changes.txt");
}

class BlockTest : public MainWindowFixture
{
  protected:
    QString active(const QString& user, int appId)
    {
        return TestEnv::adminScalar(
            QStringLiteral("SELECT app_active FROM app_admin.app_priv WHERE user_id = '%1' "
                           "AND app_id = %2")
                .arg(QString(user).replace("\\", "\\\\").replace("'", "''"))
                .arg(appId));
    }
    QStringList logRows()
    {
        return TestEnv::adminRows(
            "SELECT loghost, logip, user_id, logtype, bigo, app_id FROM app_admin.cs_admin_log "
            "WHERE user_id LIKE 'ftest%' ORDER BY id");
    }
    // The floating message a click showed, as it was while on screen.
    struct Floated
    {
        QString text;
        bool modal = false;
        int delay = 0;
        bool clickReturnedMeanwhile = false;
    };

    // Puts the cursor on the row and presses cmdBlock, answering the question.
    // Answers the floating message the click showed, if any.
    std::optional<Floated> blockRow(int row, Answer answer)
    {
        EXPECT_GT(row, 0);
        grid->SetActiveCell(3, row);
        dialogs.expect(answer);
        std::optional<Floated> floated;
        bool clickReturned = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            FrmFloatMsg* msg = FrmFloatMsg::loaded();
            if (!msg || !msg->isVisible() || floated)
                return;
            floated = Floated{msg->lblMsg->text(), msg->isModal() && QApplication::activeModalWidget() == msg,
                              msg->Timer1->isActive() ? msg->Timer1->interval() : 0, clickReturned};
        });
        watch.start();
        // The modal floating message that follows a change ends by its own timer.
        window->findChild<QPushButton*>("cmdBlock")->click();
        clickReturned = true;
        EXPECT_FALSE(FrmFloatMsg::loaded()) << "the click returns once the message has gone";
        return floated;
    }
    static void expectDoneMessage(const std::optional<Floated>& floated, const QString& action)
    {
        ASSERT_TRUE(floated) << "no floating message";
        EXPECT_EQ(floated->text, action + " 하였습니다.");
        EXPECT_TRUE(floated->modal);
        EXPECT_EQ(floated->delay, 500);
        EXPECT_FALSE(floated->clickReturnedMeanwhile);
    }
    // The account tables keep transactions (InnoDB), or not (MyISAM, the legacy sandbox).
    static bool transactional()
    {
        return TestEnv::adminScalar(
                   "SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'app_admin' "
                   "AND TABLE_NAME = 'app_priv'")
                   .compare("MyISAM", Qt::CaseInsensitive) != 0;
    }
    // Presses cmdBlock from the keyboard, as the operator who has tabbed to it does, answering the
    // question with Yes and each box after it with OK.
    void pressBlockButton(int row, int boxesAfter = 0)
    {
        grid->SetActiveCell(3, row);
        activate();
        dialogs.expect(Answer::Yes);
        for (int i = 0; i < boxesAfter; ++i)
            dialogs.expect();
        auto* cmdBlock = window->findChild<QPushButton*>("cmdBlock");
        cmdBlock->setFocus();
        QTest::keyClick(cmdBlock, Qt::Key_Space);
    }
    QString caption() const { return window->findChild<QPushButton*>("cmdBlock")->text(); }
    // ftest_a active on application 1, and no log rows of the test accounts.
    static void resetAccount()
    {
        ASSERT_TRUE(
            TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_admin_log WHERE user_id LIKE 'ftest%'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_change_token WHERE user_id LIKE 'ftest%'"));
    }
    // Blocks the first row, answering the question with Yes and the box that follows with OK.
    void blockFirstRowWithOneBoxAfter()
    {
        dialogs.expect(Answer::Yes);
        dialogs.expect();
        grid->SetActiveCell(3, 1);
        window->findChild<QPushButton*>("cmdBlock")->click();
    }
    void closeWindow()
    {
        window->close();
        window.reset();
        dialogs.clear();
        modMySQL_Func::DBClose();
    }
    QString expectedLog(const QString& user, const QString& action, int appId)
    {
        return QStringList({modHostInfo::GetIPHostName(), modHostInfo::GetIPAddress(QString()), user, "9",
                            action, QString::number(appId)})
            .join('\t');
    }
};

TEST_F(BlockTest, BlockingAnActiveAccount)
{
    openWindow();
    search("ftest");
    const int row = rowOf("ftest_a");
    expectDoneMessage(blockRow(row, Answer::Yes), "차단");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "정말로 [차단]하시겠습니까?");
    EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::YesNo);
    EXPECT_EQ(dialogs.last().defaultButton, Answer::No);
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Question);
    EXPECT_EQ(active("ftest_a", 1), "0");
    EXPECT_EQ(cell(26, row), "0");
    EXPECT_EQ(foreColor(3, row), AccountSearch::Red);
    EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
    EXPECT_FALSE(FrmFloatMsg::loaded()); // the modal message has come and gone

    // The action follows column 26: the same row now offers to unblock.
    expectDoneMessage(blockRow(row, Answer::Yes), "해제");
    EXPECT_EQ(dialogs.last().text, "정말로 [해제]하시겠습니까?");
    EXPECT_EQ(active("ftest_a", 1), "1");
    EXPECT_EQ(foreColor(3, row), AccountSearch::Black);
    EXPECT_EQ(logRows().size(), 2);
}

TEST_F(BlockTest, UnblockingABlockedAccountWithQuotesAndBackslashes)
{
    openWindow();
    search("ftest");
    blockRow(rowOf("ftest\\s"), Answer::Yes);
    EXPECT_EQ(dialogs.last().text, "정말로 [해제]하시겠습니까?");
    EXPECT_EQ(active("ftest\\s", 1), "1");
    blockRow(rowOf("ftest'q"), Answer::Yes);
    EXPECT_EQ(active("ftest'q", 1), "0");
    EXPECT_EQ(logRows(),
              QStringList({expectedLog("ftest\\s", "해제", 1), expectedLog("ftest'q", "차단", 1)}));
}

TEST_F(BlockTest, LargeAppIdIsLoggedWhole)
{
    openWindow();
    search("=ftest_e");
    blockRow(rowOf("ftest_e", 40000), Answer::Yes);
    EXPECT_EQ(active("ftest_e", 40000), "0");
    EXPECT_EQ(active("ftest_e", 1), "1");
    EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_e", "차단", 40000)}));
}

TEST_F(BlockTest, NoChangesNothing)
{
    openWindow();
    search("ftest");
    const int row = rowOf("ftest_a");
    EXPECT_FALSE(blockRow(row, Answer::No)) << "no message when nothing was done";
    EXPECT_EQ(active("ftest_a", 1), "1");
    EXPECT_EQ(cell(26, row), "1");
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_F(BlockTest, NothingUnderTheCursor)
{
    openWindow();
    dialogs.expect();
    window->findChild<QPushButton*>("cmdBlock")->click();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "먼저 처리할 사용자에 커서를 두고 실행하세요.");
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_F(BlockTest, EmptyColumn26OffersToUnblock)
{
    openWindow();
    search("=ftest_a");
    grid->SetText(26, 1, QString());
    blockRow(1, Answer::No);
    EXPECT_EQ(dialogs.last().text, "정말로 [해제]하시겠습니까?");
}

// A change goes out only for one account: an app_id of 0 or below in the row is refused with the
// program's error box after the question, and nothing is changed or logged.
TEST_F(BlockTest, RowWithoutAUsableAppIdIsRefused)
{
    openWindow();
    for (const char* appId : {"0", "-7", " 0 "}) {
        SCOPED_TRACE(appId);
        search("=ftest_a");
        dialogs.clear();
        grid->SetText(1, 1, QString::fromLatin1(appId));
        grid->SetActiveCell(3, 1);
        dialogs.expect(Answer::Yes);
        dialogs.expect();
        window->findChild<QPushButton*>("cmdBlock")->click();
        ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
        EXPECT_EQ(dialogs.boxes()[0].text, "정말로 [차단]하시겠습니까?");
        EXPECT_EQ(dialogs.boxes()[1].text,
                  "Error 5 (Invalid procedure call or argument) in procedure cmdBlock_Click of Form FrmMain");
        EXPECT_EQ(cell(1, 1), QString::fromLatin1(appId));
        EXPECT_EQ(cell(26, 1), "1");
        EXPECT_EQ(active("ftest_a", 1), "1");
        EXPECT_TRUE(logRows().isEmpty());
    }
}

// The UPDATE matches no row when the account is not what the grid shows: the box says so,
// and the row is read again from the account server, so the operator sees why.
TEST_F(BlockTest, RowThatMatchedNothingIsReadAgain)
{
    const struct
    {
        const char* name;
        const char* change; // made by another desk after the search
        const char* active; // column 26 afterwards
        int userColor;
        const char* caption;
        const char* status;
        const char* why; // what the box says happened
    } cases[] = {
        {"blocked by another desk",
         "UPDATE app_admin.app_priv SET app_active = 0, bigo = 'blocked elsewhere' WHERE user_id = 'ftest_a'",
         "0", AccountSearch::Red, "차단해제", "blocked elsewhere", "다른 곳에서 이 계정을 먼저 차단하였습니다."},
        {"gone from the server", "DELETE FROM app_admin.app_priv WHERE user_id = 'ftest_a'", "",
         AccountSearch::Black, "차단", "", "이 계정은 서버에 더 이상 없습니다"},
        {"moved to another settlement class",
         "UPDATE app_admin.app_priv SET bigo2 = 'other', app_active = 0 WHERE user_id = 'ftest_a'", "",
         AccountSearch::Black, "차단", "", "이 계정은 서버에 더 이상 없습니다"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.app_priv WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(
            TestEnv::adminExec("INSERT INTO app_admin.app_priv (app_id, user_id, app_active, bigo, bigo2) "
                               "VALUES (1, 'ftest_a', 1, 'memo a', '로벤지사후불정산')"));
        openWindow();
        search("ftest");
        const int row = rowOf("ftest_a");
        ASSERT_GT(row, 0);
        const QString userId = cell(3, row);
        ASSERT_TRUE(TestEnv::adminExec(k.change));
        dialogs.clear();
        pressBlockButton(row, 1);
        ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
        // Why, and what the grid shows now.
        EXPECT_TRUE(dialogs.last().text.startsWith("오류로 인해 수정할 수 없습니다.\r\n\r\n"));
        EXPECT_TRUE(dialogs.last().text.contains(QString::fromUtf8(k.why))) << dialogs.last().text.toStdString();
        EXPECT_TRUE(dialogs.last().text.contains("계정은 바뀌지 않았습니다. 서버에 있는 현재 상태를 화면에 다시 표시했습니다."));
        EXPECT_EQ(cell(26, row), k.active);
        EXPECT_EQ(foreColor(3, row), k.userColor);
        EXPECT_EQ(caption(), k.caption);
        EXPECT_EQ(window->statusText(), k.status);
        EXPECT_EQ(cell(3, row), QString(k.active).isEmpty() ? QString() : userId);
        EXPECT_TRUE(logRows().isEmpty());
        EXPECT_EQ(window->focusWidget(), grid);
        window->close();
        window.reset();
        modMySQL_Func::DBClose();
    }
}

// After a block or unblock the button offers the opposite, and the keyboard is back in the
// grid: the operator's next shortcut works at once.
TEST_F(BlockTest, CaptionAndFocusAfterBlockAndUnblock)
{
    openWindow();
    search("ftest");
    const int row = rowOf("ftest_a");
    const struct
    {
        const char* action;
        const char* active;
        const char* caption;
    } steps[] = {{"차단", "0", "차단해제"}, {"해제", "1", "차단"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        pressBlockButton(row);
        EXPECT_EQ(dialogs.last().text, QString("정말로 [%1]하시겠습니까?").arg(step.action));
        EXPECT_EQ(active("ftest_a", 1), step.active);
        EXPECT_EQ(caption(), step.caption);
        EXPECT_EQ(window->focusWidget(), grid);
        QTRY_COMPARE(QApplication::focusWidget(), grid);

        // Ctrl+L shows the history of the account, with the change just made.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
        FrmBlockHistory* history = FrmBlockHistory::find("ftest_a", 1);
        ASSERT_TRUE(history);
        EXPECT_TRUE(history->isVisible());
        history->close();
        delete history;
        activate();
        grid->setFocus();
    }
    // An arrow key right after a change moves the cursor, and the caption follows the new row.
    pressBlockButton(rowOf("ftest_b"));
    EXPECT_EQ(caption(), "차단");
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(grid->ActiveRow(), rowOf("ftest_b") - 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    EXPECT_EQ(QApplication::focusWidget(), txtUser);
}

// A server that refuses the log row (here a trigger) refuses the change with it: the operator
// sees the server's error and then that nothing was changed, and the account stays as it was.
// With transactions a rollback undoes the UPDATE; without (MyISAM) the program puts it back.
// The server refuses the log row (a trigger here). Where the tables keep transactions the change
// goes with it, by either way; where they keep none the change stays without its row until the
// row can be written: the operator is told its end is not known yet, and the next command after
// the row is taken again writes it. Nothing is ever put back.
TEST_F(BlockTest, RefusedLogRowNeverLeavesAChangeWithoutItsRow)
{
    struct Trigger
    {
        Trigger()
        {
            EXPECT_TRUE(TestEnv::adminExec("CREATE TRIGGER app_admin.ftest_refuse_log BEFORE INSERT ON "
                                           "app_admin.cs_admin_log FOR EACH ROW "
                                           "BEGIN IF NEW.user_id LIKE 'ftest%' THEN SIGNAL SQLSTATE '45000' "
                                           "SET MESSAGE_TEXT = 'log refused'; "
                                           "END IF; END"));
        }
        ~Trigger() { TestEnv::adminExec("DROP TRIGGER IF EXISTS app_admin.ftest_refuse_log"); }
    };
    const bool rollsBack = transactional();
    for (const LostChange::Way way : {LostChange::Way::Procedure, LostChange::Way::Statements}) {
        SCOPED_TRACE(way == LostChange::Way::Procedure ? "by procedure" : "by statements");
        resetAccount();
        useWay(way);
        openWindow();
        search("ftest");
        // No box waits on the operator while the unit holds its rows: other desks would wait too.
        int unitsOpenAtABox = 0;
        dialogs.onShow = [&](const Dialogs::Box&) {
            unitsOpenAtABox = std::max(
                unitsOpenAtABox, TestEnv::adminScalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX").toInt());
        };
        {
            Trigger trigger;
            dialogs.clear();
            const int row = rowOf("ftest_a");
            const QString captionBefore = (grid->SetActiveCell(3, row), caption());
            pressBlockButton(row, rollsBack ? 2 : 1);
            dialogs.onShow = {};
            if (rollsBack) {
                ASSERT_EQ(dialogs.count(), 3) << dialogs.texts().join("\n").toStdString();
                EXPECT_TRUE(dialogs.texts()[1].contains("log refused")) << dialogs.texts()[1].toStdString();
                EXPECT_EQ(dialogs.last().text, "오류로 인해 수정할 수 없습니다.");
                EXPECT_EQ(active("ftest_a", 1), "1");
                EXPECT_EQ(cell(26, row), "1");
                EXPECT_EQ(caption(), captionBefore);
                EXPECT_FALSE(QFile::exists(journalPath(folder())));
            } else {
                ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
                EXPECT_TRUE(dialogs.last().text.startsWith("[차단] 결과를 아직 알 수 없습니다."))
                    << dialogs.last().text.toStdString();
                EXPECT_EQ(active("ftest_a", 1), "0");
                EXPECT_TRUE(QFile::exists(journalPath(folder())));
            }
            EXPECT_TRUE(logRows().isEmpty());
        }
        EXPECT_EQ(unitsOpenAtABox, 0) << "a box was shown before the unit was rolled back";
        EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX"), "0");
        if (!rollsBack) {
            // The row is taken again: the next command writes it, and says so.
            dialogs.clear();
            dialogs.expect();
            search("ftest");
            ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
            EXPECT_TRUE(dialogs.last().text.contains("ftest_a [차단] 처리되었습니다."))
                << dialogs.last().text.toStdString();
            EXPECT_EQ(active("ftest_a", 1), "0");
            EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
            EXPECT_FALSE(QFile::exists(journalPath(folder())));
            resetAccount();
            search("ftest");
        }
        // Nothing is left open on the server: the same window blocks as before.
        dialogs.clear();
        pressBlockButton(rowOf("ftest_a"));
        EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
        EXPECT_EQ(active("ftest_a", 1), "0");
        EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
        closeWindow();
    }
}

TEST_F(BlockTest, CaptionAndMemoFollowTheCurrentRow)
{
    openWindow();
    search("ftest");
    auto* cmdBlock = window->findChild<QPushButton*>("cmdBlock");
    grid->SetActiveCell(3, rowOf("ftest_b"));
    EXPECT_EQ(cmdBlock->text(), "차단해제");
    EXPECT_EQ(window->statusText(), "memo b");
    // Within the row nothing changes: neither the caption nor the status text.
    window->SetStatusText("other text");
    cmdBlock->setText("other caption");
    grid->SetActiveCell(5, rowOf("ftest_b"));
    EXPECT_EQ(cmdBlock->text(), "other caption");
    EXPECT_EQ(window->statusText(), "other text");
    grid->SetActiveCell(3, rowOf("ftest_a"));
    EXPECT_EQ(cmdBlock->text(), "차단");
    EXPECT_EQ(window->statusText(), "memo a");
    grid->SetActiveCell(3, rowOf("ftest_c"));
    EXPECT_EQ(window->statusText(), "");
}

// The server's answer to a block is lost at each step, by either way. By procedure the token's
// row tells, and a call the server never saw is sent once more: the change is made exactly once.
// By statements, where the tables keep transactions a unit that lost its link before its COMMIT
// went with the session; without, each statement that reached the server holds, and the log row
// follows the change. No statement is sent again, and nothing is put back.
TEST_F(BlockTest, LostAnswersAreSettledByTheServer)
{
    using Fault = FaultProxy::ReplyFault;
    using LostChange::Way;
    const bool rollsBack = transactional();
    // Statements after the search. By procedure: 0 the CALL, 1 the read of its token. By
    // statements: 0 and 1 the counts of the account's log rows, 2 START TRANSACTION, 3 the UPDATE,
    // 4 the INSERT, 5 the COMMIT.
    const struct
    {
        const char* name;
        Way way;
        Fault fault;
        int pass;
        bool doneWithTransactions, doneWithout;
        int changesReceived; // CALLs, or UPDATEs, the server received
    } cases[] = {
        {"call carried out, its answer lost", Way::Procedure, Fault::Cut, 0, true, true, 1},
        {"call carried out, session lives on", Way::Procedure, Fault::CutKeepSession, 0, true, true, 1},
        {"call lost on the way, sent once more", Way::Procedure, Fault::Drop, 0, true, true, 1},
        {"answer's read lost, read again", Way::Procedure, Fault::Cut, 1, true, true, 1},
        {"update carried out, its answer lost", Way::Statements, Fault::Cut, 3, false, true, 1},
        {"update carried out, session lives on", Way::Statements, Fault::CutKeepSession, 3, false, true, 1},
        {"update lost on the way", Way::Statements, Fault::Drop, 3, false, false, 0},
        {"log row written, its answer lost", Way::Statements, Fault::Cut, 4, false, true, 1},
        {"log row lost on the way", Way::Statements, Fault::Drop, 4, false, true, 1},
        {"commit carried out, its answer lost", Way::Statements, Fault::Cut, 5, true, true, 1},
        {"commit lost on the way", Way::Statements, Fault::Drop, 5, false, true, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        resetAccount();
        FrmMain::setChangeWay(k.way);
        // The window reaches the account database on the program's port through the proxy, on
        // a loopback address of each case's own (a port just closed may not be free at once).
        const QString address = QStringLiteral("127.0.0.%1").arg(10 + (&k - cases));
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
        ASSERT_NE(proxy.port(), 0);
        throughProxy(address);
        openWindow();
        search("=ftest_a");
        ServerGeneralLog log(folder() + QStringLiteral("/general-%1.log").arg(&k - cases));
        proxy.failNextReply(k.fault, 0, k.pass);
        const bool done = rollsBack ? k.doneWithTransactions : k.doneWithout;
        if (done) {
            expectDoneMessage(blockRow(1, Answer::Yes), "차단");
            ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(active("ftest_a", 1), "0");
            EXPECT_EQ(cell(26, 1), "0");
            EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
        } else {
            blockFirstRowWithOneBoxAfter();
            ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(dialogs.last().text, "오류로 인해 수정할 수 없습니다.");
            EXPECT_EQ(active("ftest_a", 1), "1");
            EXPECT_EQ(cell(26, 1), "1");
            EXPECT_TRUE(logRows().isEmpty());
        }
        const QByteArray change = k.way == Way::Procedure
                                      ? QByteArray("CALL cs_change_account(")
                                      : QByteArray("UPDATE app_priv SET app_active = 0 WHERE user_id = 'ftest_a'");
        int received = 0;
        for (const ServerGeneralLog::Entry& e : log.entries())
            received += e.command == "Query" && e.argument.startsWith(change) ? 1 : 0;
        EXPECT_EQ(received, k.changesReceived);
        if (k.way == Way::Procedure) {
            EXPECT_EQ(TestEnv::adminScalar("SELECT GROUP_CONCAT(outcome) FROM app_admin.cs_change_token "
                                           "WHERE user_id = 'ftest_a'"),
                      "changed");
        }
        EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX"), "0");
        EXPECT_FALSE(QFile::exists(journalPath(folder())));
        closeWindow();
        throughProxy(QString());
    }
}

// The link fails in the middle of a block and the reconnect finds a server that loses every
// statement: the desk cannot learn what the server holds. The operator is told so, the change
// stays in the journal, and the next connect (a new start, or the same run once the server
// answers again) settles it: the account ends changed with exactly one log row, or as it was
// with none.
TEST_F(BlockTest, ChangeThatCannotBeSettledNowIsSettledAtTheNextConnect)
{
    using Fault = FaultProxy::ReplyFault;
    using LostChange::Way;
    const bool rollsBack = transactional();
    const struct
    {
        const char* name;
        Way way;
        Fault fault;
        int pass;
        bool madeWithTransactions, madeWithout;
        // By statements with transactions a unit cut before its COMMIT is known not made at once.
        bool knownWithTransactions;
    } cases[] = {
        {"call carried out, its answer lost", Way::Procedure, Fault::Cut, 0, true, true, false},
        {"call lost on the way", Way::Procedure, Fault::Drop, 0, false, false, false},
        {"update carried out, its answer lost", Way::Statements, Fault::Cut, 3, false, true, true},
        {"update lost on the way", Way::Statements, Fault::Drop, 3, false, false, true},
        {"log row written, its answer lost", Way::Statements, Fault::Cut, 4, false, true, true},
        {"commit carried out, its answer lost", Way::Statements, Fault::Cut, 5, true, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Settled at the next start, or by the next commands of the same run once the server
        // answers again.
        const bool settledInTheSameRun = (&k - cases) % 2 == 1;
        resetAccount();
        FrmMain::setChangeWay(k.way);
        const QString address = QStringLiteral("127.0.0.%1").arg(30 + (&k - cases));
        if (rollsBack && k.knownWithTransactions) {
            FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
            ASSERT_NE(proxy.port(), 0);
            throughProxy(address);
            openWindow();
            search("=ftest_a");
            proxy.setDropAfterFault(true);
            proxy.failNextReply(k.fault, 0, k.pass);
            blockFirstRowWithOneBoxAfter();
            ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(dialogs.last().text, "오류로 인해 수정할 수 없습니다.");
            EXPECT_FALSE(QFile::exists(journalPath(folder())));
            closeWindow();
            throughProxy(QString());
            EXPECT_EQ(active("ftest_a", 1), "1");
            EXPECT_TRUE(logRows().isEmpty());
            continue;
        }
        {

            FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
            ASSERT_NE(proxy.port(), 0);
            throughProxy(address);
            openWindow();
            search("=ftest_a");
            proxy.setDropAfterFault(true);
            proxy.failNextReply(k.fault, 0, k.pass);
            blockFirstRowWithOneBoxAfter();
            ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
            // Told as what it is, a link lost, not in the form of a program error; settled by the
            // next command, not only at the next start.
            EXPECT_FALSE(dialogs.last().text.contains(" in procedure ")) << dialogs.last().text.toStdString();
            EXPECT_TRUE(dialogs.last().text.startsWith("[차단] 결과를 아직 알 수 없습니다. 서버의 응답을 받지 못해"))
                << dialogs.last().text.toStdString();
            EXPECT_TRUE(dialogs.last().text.contains("다음 조회나 차단 때, 또는 프로그램을 다시 시작할 때"));
            EXPECT_TRUE(QFile::exists(journalPath(folder())));
#ifndef _WIN32
            // It names the account and the change: the operator's only.
            EXPECT_EQ(QFile::permissions(journalPath(folder())) & ~(QFile::ReadUser | QFile::WriteUser),
                      QFile::ReadOwner | QFile::WriteOwner);
#endif
            dialogs.clear();
            if (settledInTheSameRun) {
                // The server answers again: the next search reconnects, and the command after it
                // settles the change first.
                proxy.setDropStatements(false);
                search("=ftest_a");
                EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
                dialogs.expect();
                search("=ftest_a");
            }
            window->close();
            window.reset();
            modMySQL_Func::DBClose();
        }
        throughProxy(QString());
        useWay(k.way);
        if (!settledInTheSameRun) {
            // The next start reaches the server again.
            dialogs.expect();
            openWindow();
        }
        ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
        const bool made = rollsBack ? k.madeWithTransactions : k.madeWithout;
        EXPECT_TRUE(dialogs.last().text.contains(made ? "ftest_a [차단] 처리되었습니다."
                                                      : "ftest_a [차단] 되지 않았습니다."))
            << dialogs.last().text.toStdString();
        // Exactly one of the two: changed with one row, or as it was with none.
        EXPECT_EQ(active("ftest_a", 1), made ? "0" : "1");
        EXPECT_EQ(logRows(), made ? QStringList({expectedLog("ftest_a", "차단", 1)}) : QStringList());
        // Settled once: the journal is empty and the next start says nothing.
        if (window) {
            window->close();
            window.reset();
            modMySQL_Func::DBClose();
        }
        dialogs.clear();
        openWindow();
        EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
        closeWindow();
    }
}

// A COMMIT whose answer never comes is given up through the read limit, long after it was
// carried out: the server's rows, not a clock, tell that its log row is there.
TEST_F(BlockTest, CommitAnswerLostThroughTheReadLimitLeavesOneRow)
{
    struct Limits
    {
        Limits() { cMySQL::SetTimeouts({10, 2, 2}); }
        ~Limits() { cMySQL::SetTimeouts({}); }
    } limits;
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), "127.0.0.40", 3306);
    ASSERT_NE(proxy.port(), 0);
    throughProxy("127.0.0.40");
    FrmMain::setChangeWay(LostChange::Way::Statements);
    openWindow();
    search("=ftest_a");
    proxy.failNextReply(FaultProxy::ReplyFault::Stall, 0, 5);
    expectDoneMessage(blockRow(1, Answer::Yes), "차단");
    EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(active("ftest_a", 1), "0");
    EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
    EXPECT_FALSE(QFile::exists(journalPath(folder())));
    throughProxy(QString());
}

// A site whose log table has only the documented columns (no id, no time): lost answers are
// settled all the same.
TEST_F(BlockTest, LostAnswersSettleWithTheLogTablesDocumentedColumnsOnly)
{
    struct PlainLogTable
    {
        PlainLogTable()
        {
            EXPECT_TRUE(
                TestEnv::adminExec("RENAME TABLE app_admin.cs_admin_log TO app_admin.ftest_full_log"));
            EXPECT_TRUE(TestEnv::adminExec(
                "CREATE TABLE app_admin.cs_admin_log (loghost VARCHAR(100) NULL, logip VARCHAR(50) NULL, "
                "user_id VARCHAR(50) NULL, logtype INT NULL, bigo VARCHAR(100) NULL, app_id INT NULL) "
                "ENGINE = " +
                TestEnv::adminScalar("SELECT ENGINE FROM information_schema.TABLES WHERE "
                                     "TABLE_SCHEMA = 'app_admin' AND TABLE_NAME = 'ftest_full_log'") +
                " DEFAULT CHARSET = euckr"));
        }
        ~PlainLogTable()
        {
            TestEnv::adminExec("DROP TABLE app_admin.cs_admin_log");
            TestEnv::adminExec("RENAME TABLE app_admin.ftest_full_log TO app_admin.cs_admin_log");
        }
    } plain;
    const auto rows = [] {
        return TestEnv::adminRows("SELECT loghost, logip, user_id, logtype, bigo, app_id FROM "
                                  "app_admin.cs_admin_log WHERE user_id LIKE 'ftest%'");
    };
    const bool rollsBack = transactional();
    const struct
    {
        const char* name;
        LostChange::Way way;
        int pass;
        bool madeWithTransactions, madeWithout;
    } cases[] = {
        {"call carried out, its answer lost", LostChange::Way::Procedure, 0, true, true},
        {"update carried out, its answer lost", LostChange::Way::Statements, 3, false, true},
        {"commit carried out, its answer lost", LostChange::Way::Statements, 5, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(
            TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_admin_log"));
            FrmMain::setChangeWay(k.way);
    const QString address = QStringLiteral("127.0.0.%1").arg(41 + (&k - cases));
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
        ASSERT_NE(proxy.port(), 0);
        throughProxy(address);
        openWindow();
        search("=ftest_a");
        proxy.failNextReply(FaultProxy::ReplyFault::Cut, 0, k.pass);
        const bool made = rollsBack ? k.madeWithTransactions : k.madeWithout;
        if (made) {
            expectDoneMessage(blockRow(1, Answer::Yes), "차단");
            EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(rows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
        } else {
            blockFirstRowWithOneBoxAfter();
            ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(dialogs.last().text, "오류로 인해 수정할 수 없습니다.");
            EXPECT_TRUE(rows().isEmpty());
        }
        EXPECT_EQ(active("ftest_a", 1), made ? "0" : "1");
        closeWindow();
        throughProxy(QString());
    }
}


// Another desk unblocks the account right after this desk's block, before this desk hears its
// answer. By procedure the token tells that ours was made; by statements two rows came, and the
// change is not taken for ours nor undone: the operator is sent to the history. Either way the
// account ends in the state of the last change committed, and the log holds exactly the two.
TEST_F(BlockTest, AnotherDesksChangeMeanwhileIsNeverTakenForOurs)
{
    using LostChange::Way;
    const struct
    {
        Way way;
        const char* lostAt;
        bool toldDone;
    } cases[] = {{Way::Procedure, "CALL cs_change_account(", true}, {Way::Statements, "COMMIT", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lostAt);
        resetAccount();
        FrmMain::setChangeWay(k.way);
        const QString address = QStringLiteral("127.0.0.%1").arg(50 + (&k - cases));
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
        ASSERT_NE(proxy.port(), 0);
        throughProxy(address);
        openWindow();
        search("=ftest_a");
        TestEnv::Answer other;
        proxy.onStatement(k.lostAt, FaultProxy::Moment::WithAnswerLost, [&] {
            other = TestEnv::runAs(TestEnv::DeskUser, TestEnv::DeskPassword, TestEnv::sandboxHost(),
                                   "CALL app_admin.cs_change_account(MD5(RAND()), 'ftest_a', 1, 1, 9, '해제', "
                                   "'OTHER-DESK', '10.9.9.9')");
        });
        if (k.toldDone) {
            expectDoneMessage(blockRow(1, Answer::Yes), "차단");
            EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
        } else {
            blockFirstRowWithOneBoxAfter();
            ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(dialogs.last().text, "[차단] 그 사이 다른 곳에서도 이 계정이 바뀌어 결과를 가릴 수 없습니다. "
                                           "이 계정의 차단 이력을 확인하세요. 서버에 있는 현재 상태를 화면에 다시 "
                                           "표시했습니다.");
            EXPECT_EQ(cell(26, 1), "1");
        }
        EXPECT_EQ(other.error, 0u) << other.message.toStdString();
        EXPECT_EQ(active("ftest_a", 1), "1");
        EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1),
                                          "OTHER-DESK\t10.9.9.9\tftest_a\t9\t해제\t1"}));
        EXPECT_FALSE(QFile::exists(journalPath(folder())));
        closeWindow();
        throughProxy(QString());
    }
}

// The journal holds lines of another desk, of another form, and edited by hand: none of them is
// acted on, and they stay as they were. The desk's own entries are settled: one whose call never
// reached the server, and one by statements whose account another desk changed since (nothing is
// written for it, and nothing undone).
TEST_F(BlockTest, JournalEntriesNotOfThisDeskAreLeftAlone)
{
    const QByteArray host = QUrl::toPercentEncoding(modHostInfo::GetIPHostName());
    const QByteArray ip = QUrl::toPercentEncoding(modHostInfo::GetIPAddress(QString()));
    const QByteArray block = QUrl::toPercentEncoding("차단");
    const QByteArray unblock = QUrl::toPercentEncoding("해제");
    const QByteArray token = "0123456789abcdef0123456789abcdef";
    const auto line = [&](const QByteArray& way, const QByteArray& tok, const QByteArray& user, const QByteArray& value,
                          const QByteArray& remark, const QByteArray& type, const QByteArray& desk,
                          const QByteArray& rows) {
        return QList<QByteArray>({way, tok, user, "1", value, remark, type, desk, ip, rows, rows}).join('\t');
    };
    const QList<QByteArray> foreign = {
        line("p", token, "ftest_c", "0", block, "9", "OTHER-DESK", "-1"),       // another desk's
        line("p", "not-a-token", "ftest_c", "0", block, "9", host, "-1"),       // edited token
        line("p", token, "ftest_c", "0", block, "3", host, "-1"),               // another log type
        line("p", token, "ftest_c", "0", unblock, "9", host, "-1"),             // remark of the other state
        line("p", token, "ftest_c", "7", block, "9", host, "-1"),               // no state of an account
        line("s", token, "ftest_c", "0", block, "9", host, "-1"),               // rows never counted
        "ftest_c\t1\t0\t" + block + "\t9\t" + host + "\t" + ip + "\t0",         // an older journal's form
    };
    QByteArray journal = "# 결과를 확인하지 못한 계정 변경\n";
    for (const QByteArray& l : foreign)
        journal += l + '\n';
    journal += line("p", "11111111111111111111111111111111", "ftest_a", "0", block, "9", host, "-1") + '\n';
    journal += line("s", "22222222222222222222222222222222", "ftest_b", "0", block, "9", host, "0") + '\n';
    // ftest_b was blocked already (the fixture) and another desk logged a change of it since.
    ASSERT_TRUE(TestEnv::adminExec("INSERT INTO app_admin.cs_admin_log (loghost, logip, user_id, logtype, bigo, "
                                   "app_id) VALUES ('OTHER-DESK', '10.9.9.9', 'ftest_b', 9, '차단', 1)"));
    {
        QFile file(journalPath(folder()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(journal);
    }
    dialogs.expect();
    openWindow();
    ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(dialogs.last().text, "결과를 확인하지 못했던 계정 변경을 서버에서 확인하였습니다.\r\n\r\n"
                                   "ftest_a [차단] 되지 않았습니다.\r\n"
                                   "ftest_b [차단] 그 사이 다른 곳에서도 이 계정이 바뀌어 결과를 가릴 수 없습니다. "
                                   "이 계정의 차단 이력을 확인하세요.");
    EXPECT_EQ(active("ftest_a", 1), "1");
    EXPECT_EQ(active("ftest_b", 1), "0");
    EXPECT_EQ(active("ftest_c", 1), "1");
    EXPECT_EQ(logRows(), QStringList({"OTHER-DESK\t10.9.9.9\tftest_b\t9\t차단\t1"}));
    EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM app_admin.cs_change_token WHERE user_id LIKE 'ftest%'"), "0");
    QFile file(journalPath(folder()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> left = file.readAll().split('\n');
    for (const QByteArray& l : foreign)
        EXPECT_TRUE(left.contains(l)) << l.toStdString();
    EXPECT_EQ(left.size(), foreign.size() + 2); // and the header, and the end of the last line
}

// Two sessions share the program folder: while one holds the journal the other settles nothing of
// it and sends no change, and says so; once it is free the change is settled as usual.
TEST_F(BlockTest, JournalHeldByAnotherSessionStopsTheChange)
{
    openWindow();
    search("=ftest_a");
    QLockFile other(journalPath(folder()) + ".lock");
    ASSERT_TRUE(other.tryLock(0));
    dialogs.clear();
    blockFirstRowWithOneBoxAfter();
    ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(dialogs.last().text, "같은 프로그램 폴더를 쓰는 다른 세션이 계정 변경을 처리하고 있어 [차단]을 서버에 "
                                   "보내지 않았습니다. 계정은 바뀌지 않았습니다. 잠시 후 다시 실행하세요.");
    EXPECT_EQ(active("ftest_a", 1), "1");
    EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM app_admin.cs_change_token WHERE user_id LIKE 'ftest%'"), "0");
    other.unlock();
    dialogs.clear();
    expectDoneMessage(blockRow(1, Answer::Yes), "차단");
    EXPECT_EQ(active("ftest_a", 1), "0");
    EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
}

// A journal that cannot be written: the change is not sent, and the operator is told why.
TEST_F(BlockTest, JournalThatCannotBeWrittenStopsTheChange)
{
    openWindow();
    search("=ftest_a");
    const QString journal = journalPath(folder());
    WholeFile::setReadFailure([&](const QString& path) { return path == journal; });
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# 결과를 확인하지 못한 계정 변경\n");
    }
    dialogs.clear();
    blockFirstRowWithOneBoxAfter();
    WholeFile::setReadFailure({});
    ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
    EXPECT_TRUE(dialogs.last().text.startsWith("오류로 인해 수정할 수 없습니다.\r\n\r\n변경 기록 파일(unsettled-changes.txt)에 "
                                               "쓰지 못해 [차단]을 서버에 보내지 않았습니다. 계정은 바뀌지 않았습니다."))
        << dialogs.last().text.toStdString();
    EXPECT_EQ(active("ftest_a", 1), "1");
    EXPECT_TRUE(logRows().isEmpty());
    EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM app_admin.cs_change_token WHERE user_id LIKE 'ftest%'"), "0");
}


#ifndef Q_OS_WIN
// A program the package manager installed writes nothing beside itself: the journal, the
// connection records, the logs and the layouts go to the operator's XDG folders. A journal that
// cannot be written there stops the change with its box, as beside the program; once it can be,
// the change goes through.
TEST_F(BlockTest, PackagedProgramKeepsTheOperatorsFilesInTheirOwnFolders)
{
    QTemporaryDir xdg;
    ScopedVariables variables;
    for (const char* kind : {"CONFIG", "STATE", "DATA"})
        variables.set(qPrintable(QStringLiteral("XDG_%1_HOME").arg(kind)),
                      xdg.filePath(QString::fromLatin1(kind).toLower()).toUtf8());
    {
        QFile mark(folder() + "/package-managed");
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write("apt\n");
    }
    const QString journal = xdg.filePath("data/csadmin/unsettled-changes.txt");
    ASSERT_TRUE(QDir().mkpath(journal)); // a folder in the journal's place

    openWindow();
    search("=ftest_a");
    dialogs.clear();
    blockFirstRowWithOneBoxAfter();
    ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
    EXPECT_TRUE(dialogs.last().text.startsWith("오류로 인해 수정할 수 없습니다.\r\n\r\n변경 기록 파일(unsettled-changes.txt)에 "
                                               "쓰지 못해 [차단]을 서버에 보내지 않았습니다."))
        << dialogs.last().text.toStdString();
    EXPECT_EQ(active("ftest_a", 1), "1");

    ASSERT_TRUE(QDir(journal).removeRecursively());
    dialogs.clear();
    expectDoneMessage(blockRow(1, Answer::Yes), "차단");
    EXPECT_EQ(active("ftest_a", 1), "0");
    EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
    emit grid->ColWidthChange(3, 3); // a layout to keep
    closeWindow();

    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_TRUE(QFileInfo(xdg.filePath("state/csadmin/log")).isDir());
    EXPECT_TRUE(QFile::exists(xdg.filePath("state/csadmin/FormIni/FrmMain.ini")));
    QFile records(xdg.filePath("config/csadmin/config.ini"));
    ASSERT_TRUE(records.open(QIODevice::ReadOnly));
    EXPECT_TRUE(records.readAll().contains("[LPID]"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"package-managed"});
}

// Where none of the operator's folders can be made (a file in their way, which even root cannot
// write through), the packaged program still signs in, searches and closes: the log folder's
// error is reported at the connect, and a change is refused with the journal's box.
TEST_F(BlockTest, PackagedProgramWithoutWritableFoldersStillWorks)
{
    QTemporaryDir xdg;
    {
        QFile inTheWay(xdg.filePath("file"));
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
        QFile mark(folder() + "/package-managed");
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    ScopedVariables variables;
    for (const char* kind : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        variables.set(kind, xdg.filePath("file").toUtf8());

    dialogs.expect();
    openWindow();
    ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(dialogs.last().text, "Error 75 (Path/File access error: " + xdg.filePath("file/csadmin/log") +
                                       ") in procedure DBInit of Module modMySQL_Func");
    dialogs.clear();
    search("=ftest_a");
    EXPECT_EQ(userIds(), QStringList{"ftest_a"});
    EXPECT_EQ(dialogs.count(), 0);
    blockFirstRowWithOneBoxAfter();
    ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
    EXPECT_TRUE(dialogs.last().text.contains("변경 기록 파일(unsettled-changes.txt)에 쓰지 못해"))
        << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.endsWith(xdg.filePath("file/csadmin/unsettled-changes.txt.lock") +
                                             ": could not be made"))
        << dialogs.last().text.toStdString();
    EXPECT_EQ(active("ftest_a", 1), "1");
    emit grid->ColWidthChange(3, 3);
    closeWindow();
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"package-managed"});
}
#endif

} // namespace
