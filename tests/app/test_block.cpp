// Block and unblock against the sandbox, reading the server's rows back.
#include "MainWindowFixture.h"

#include "FaultProxy.h"
#include "ServerGeneralLog.h"

#include "app/AccountSearch.h"
#include "app/FrmBlockHistory.h"
#include "app/modHostInfo.h"
#include "db/cMySQL.h"
#include "db/modMySQL_Func.h"
#include "forms/FrmFloatMsg.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <optional>

using Dialogs::Answer;

namespace {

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
TEST_F(BlockTest, RefusedLogRowLeavesTheAccountAsItWas)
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
    const struct
    {
        const char* user;
        const char* before;
        const char* action;
    } cases[] = {{"ftest_a", "1", "차단"}, {"ftest_b", "0", "해제"}};

    openWindow();
    search("ftest");
    ServerGeneralLog log(folder() + "/general.log");
    const int thread = modMySQL_Func::g_Conn[0]->thread_id();
    // No box waits on the operator while the unit holds its rows: other desks would wait too.
    int unitsOpenAtABox = 0;
    dialogs.onShow = [&](const Dialogs::Box&) {
        unitsOpenAtABox = std::max(
            unitsOpenAtABox, TestEnv::adminScalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX").toInt());
    };
    {
        Trigger trigger;
        for (const auto& k : cases) {
            SCOPED_TRACE(k.user);
            dialogs.clear();
            const int row = rowOf(k.user);
            const QString captionBefore = (grid->SetActiveCell(3, row), caption());
            pressBlockButton(row, 2);
            ASSERT_EQ(dialogs.count(), 3) << dialogs.texts().join("\n").toStdString();
            EXPECT_TRUE(dialogs.texts()[1].contains("log refused")) << dialogs.texts()[1].toStdString();
            EXPECT_EQ(dialogs.last().text, "오류로 인해 수정할 수 없습니다.");
            EXPECT_EQ(active(k.user, 1), k.before);
            EXPECT_EQ(cell(26, row), k.before);
            EXPECT_EQ(caption(), captionBefore);
            EXPECT_TRUE(logRows().isEmpty());
        }
    }
    dialogs.onShow = {};
    EXPECT_EQ(unitsOpenAtABox, 0) << "a box was shown before the unit was rolled back";
    // Nothing is left open on the server: the same connection blocks as before.
    EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX"), "0");
    dialogs.clear();
    pressBlockButton(rowOf("ftest_a"));
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(active("ftest_a", 1), "0");
    EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
    EXPECT_EQ(modMySQL_Func::g_Conn[0]->thread_id(), thread);

    // Which way the account was kept, as the server received it.
    const QList<QByteArray> sent = log.statements(thread);
    const auto count = [&](const QByteArray& start) {
        return std::count_if(sent.begin(), sent.end(),
                             [&](const QByteArray& q) { return q.startsWith(start); });
    };
    EXPECT_EQ(count("START TRANSACTION"), 3);
    EXPECT_EQ(count("ROLLBACK"), 2);
    EXPECT_EQ(count("COMMIT"), 1);
    const qsizetype undone = std::count_if(sent.begin(), sent.end(), [](const QByteArray& q) {
        return q.startsWith("UPDATE app_priv") && q.contains(" and app_active = ");
    });
    EXPECT_EQ(undone, rollsBack ? 0 : 2);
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

// The link fails while a block is under way. A change whose answer was lost is never sent
// blindly again: what the server holds decides, and the log row is written exactly once. With
// transactions a unit that lost its link before its COMMIT went with the session; without,
// each statement that reached the server holds, and the log row follows the change.
TEST_F(BlockTest, LostAnswersAreReadBackNeverResent)
{
    using Fault = FaultProxy::ReplyFault;
    const bool rollsBack = transactional();
    // Statements of the unit that go through before the fault: 1 the count of the desk's log
    // rows and START TRANSACTION, 2 the UPDATE, 3 the INSERT, 4 the COMMIT.
    const struct
    {
        const char* name;
        Fault fault;
        int pass;
        bool doneWithTransactions, doneWithout;
        int insertsWithTransactions, insertsWithout; // INSERTs the server received
    } cases[] = {
        {"update carried out, its answer lost", Fault::Cut, 2, false, true, 0, 1},
        {"update carried out, session lives on", Fault::CutKeepSession, 2, false, true, 0, 1},
        {"update lost on the way", Fault::Drop, 2, false, false, 0, 0},
        {"log row written, its answer lost", Fault::Cut, 3, false, true, 1, 1},
        {"log row lost on the way", Fault::Drop, 3, false, true, 0, 1},
        {"commit carried out, its answer lost", Fault::Cut, 4, true, true, 1, 1},
        {"commit lost on the way", Fault::Drop, 4, false, true, 1, 1},
    };
    const QString update = "UPDATE app_priv SET app_active = 0 WHERE user_id = 'ftest_a' and app_id = 1";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        resetAccount();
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
        int updates = 0, inserts = 0;
        for (const ServerGeneralLog::Entry& e : log.entries()) {
            updates += e.command == "Query" && e.argument == update.toUtf8() ? 1 : 0;
            inserts += e.command == "Query" && e.argument.startsWith("INSERT INTO cs_admin_log") ? 1 : 0;
        }
        EXPECT_EQ(updates, k.fault == Fault::Drop && k.pass == 2 ? 0 : 1);
        EXPECT_EQ(inserts, rollsBack ? k.insertsWithTransactions : k.insertsWithout);
        EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX"), "0");
        closeWindow();
        throughProxy(QString());
    }
}

// The journal of changes whose outcome the desk could not learn.
QString journalPath(const QString& folder)
{
    return folder + QStringLiteral("/unsettled-changes.txt");
}

// The link fails in the middle of a block and the reconnect finds a server that loses every
// statement: the desk cannot learn what the server holds. The operator is told so in the
// error-box form, the change goes to the journal, and the next connect (a new start, or the same
// run once the server answers again) settles it: the account
// ends changed with exactly one log row, or as it was with none.
TEST_F(BlockTest, ChangeThatCannotBeSettledNowIsSettledAtTheNextConnect)
{
    using Fault = FaultProxy::ReplyFault;
    const bool rollsBack = transactional();
    const struct
    {
        const char* name;
        Fault fault;
        int pass;
        bool madeWithTransactions, madeWithout;
    } cases[] = {
        {"update carried out, its answer lost", Fault::Cut, 2, false, true},
        {"update lost on the way", Fault::Drop, 2, false, false},
        {"log row written, its answer lost", Fault::Cut, 3, false, true},
        {"commit carried out, its answer lost", Fault::Cut, 4, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Settled at the next start, or by the next commands of the same run once the server
        // answers again.
        const bool settledInTheSameRun = (&k - cases) % 2 == 1;
        resetAccount();
        const QString address = QStringLiteral("127.0.0.%1").arg(30 + (&k - cases));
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
        // Exactly one of the two: changed with one row, or as it was with none. Without
        // transactions a change that held without its row may have been put back instead of
        // logged; both are sound, a change without its row is not.
        const QString now = active("ftest_a", 1);
        if (now == "0")
            EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
        else
            EXPECT_TRUE(logRows().isEmpty());
        EXPECT_EQ(now == "0", made);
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
    openWindow();
    search("=ftest_a");
    proxy.failNextReply(FaultProxy::ReplyFault::Stall, 0, 4);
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
        int pass;
        bool madeWithTransactions, madeWithout;
    } cases[] = {
        {"update carried out, its answer lost", 2, false, true},
        {"commit carried out, its answer lost", 4, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(
            TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_admin_log"));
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

} // namespace
