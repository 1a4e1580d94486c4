// Block and unblock against the sandbox, reading the server's rows back.
#include "MainWindowFixture.h"

#include "FaultProxy.h"
#include "ServerGeneralLog.h"

#include "app/AccountSearch.h"
#include "db/modMySQL_Func.h"
#include "util/FrmFloatMsg.h"
#include "util/modHostInfo.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <optional>

using Dialogs::Answer;

namespace {

class BlockTest : public MainWindowFixture
{
protected:
    QString active(const QString& user, int appId)
    {
        return TestEnv::adminScalar(QStringLiteral("SELECT app_active FROM app_admin.app_priv WHERE user_id = '%1' "
                                                   "AND app_id = %2")
                                        .arg(QString(user).replace("\\", "\\\\").replace("'", "''"))
                                        .arg(appId));
    }
    QStringList logRows()
    {
        return TestEnv::adminRows("SELECT loghost, logip, user_id, logtype, bigo, app_id FROM app_admin.cs_admin_log "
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
    QString expectedLog(const QString& user, const QString& action, int appId)
    {
        return QStringList({modHostInfo::GetIPHostName(), modHostInfo::GetIPAddress(QString()), user, "9", action,
                            QString::number(appId)})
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
    EXPECT_EQ(logRows(), QStringList({expectedLog("ftest\\s", "해제", 1), expectedLog("ftest'q", "차단", 1)}));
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

TEST_F(BlockTest, RowChangedBySomeoneElseSinceTheSearch)
{
    openWindow();
    search("ftest");
    const int row = rowOf("ftest_a");
    ASSERT_TRUE(TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 0 WHERE user_id = 'ftest_a'"));
    dialogs.expect(Answer::Yes);
    dialogs.expect();
    grid->SetActiveCell(3, row);
    window->findChild<QPushButton*>("cmdBlock")->click();
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.last().text, "오류로 인해 수정할 수 없습니다.");
    EXPECT_EQ(cell(26, row), "1");
    EXPECT_TRUE(logRows().isEmpty());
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
// blindly again: what the server holds decides, and the log row is written exactly once.
TEST_F(BlockTest, LostAnswersAreReadBackNeverResent)
{
    using Fault = FaultProxy::ReplyFault;
    const struct
    {
        const char* name;
        Fault fault;
        int pass; // statements of the block that go through first: 0 the UPDATE, 1 the INSERT
        bool done;
    } cases[] = {
        {"update carried out, its answer lost", Fault::Cut, 0, true},
        {"update carried out, session lives on", Fault::CutKeepSession, 0, true},
        {"update lost on the way", Fault::Drop, 0, false},
        {"log row written, its answer lost", Fault::Cut, 1, true},
        {"log row lost on the way", Fault::Drop, 1, true},
    };
    const QString update = "UPDATE app_priv SET app_active = 0 WHERE user_id = 'ftest_a' and app_id = 1";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_admin_log WHERE user_id LIKE 'ftest%'"));
        // The window reaches the account database on the program's port through the proxy, on
        // a loopback address of each case's own (a port just closed may not be free at once).
        const QString address = QStringLiteral("127.0.0.%1").arg(10 + (&k - cases));
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
        ASSERT_NE(proxy.port(), 0);
        FrmMain::setAccountDbHost(address);
        openWindow();
        search("=ftest_a");
        ServerGeneralLog log(folder() + QStringLiteral("/general-%1.log").arg(&k - cases));
        proxy.failNextReply(k.fault, 0, k.pass);
        if (k.done) {
            expectDoneMessage(blockRow(1, Answer::Yes), "차단");
            ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(active("ftest_a", 1), "0");
            EXPECT_EQ(cell(26, 1), "0");
            EXPECT_EQ(logRows(), QStringList({expectedLog("ftest_a", "차단", 1)}));
        } else {
            dialogs.expect(Answer::Yes);
            dialogs.expect();
            grid->SetActiveCell(3, 1);
            window->findChild<QPushButton*>("cmdBlock")->click();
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
        EXPECT_EQ(updates, k.fault == Fault::Drop && k.pass == 0 ? 0 : 1);
        EXPECT_EQ(inserts, k.done ? 1 : 0);
        window->close();
        window.reset();
        dialogs.clear();
        modMySQL_Func::DBClose();
        FrmMain::setAccountDbHost(QString());
    }
}

} // namespace
