// Searches from a read replica: the sandbox started with --replica runs one on
// ACCT_SANDBOX_REPLICA_HOST that really replicates from the sandbox.
#include "MainWindowFixture.h"

#include "FaultProxy.h"
#include "QtWait.h"
#include "SandboxTls.h"
#include "ServerGeneralLog.h"
#include "StopAfter.h"
#include "app/FrmBlockHistory.h"
#include "db/ReplicaReads.h"
#include "db/modMySQL_Func.h"

#include <QTest>

#include <chrono>
#include <mysql.h>
#include <thread>

using namespace modMySQL_Func;
using Dialogs::Answer;

namespace {

QString replicaHost()
{
    return qEnvironmentVariable("ACCT_SANDBOX_REPLICA_HOST");
}

QStringList rowsOn(const QString& host, const QString& sql)
{
    return TestEnv::adminRowsOn(host, sql);
}

QString scalarOn(const QString& host, const QString& sql)
{
    const QStringList rows = rowsOn(host, sql);
    return rows.isEmpty() ? QString() : rows.first().section(QLatin1Char('\t'), 0, 0);
}

// Waits until the replica has applied everything the sandbox has written.
void waitForReplica()
{
    const QStringList master = rowsOn(TestEnv::sandboxHost(), "SHOW MASTER STATUS");
    ASSERT_FALSE(master.isEmpty()) << "the sandbox writes no binary log: start it with --replica";
    const QStringList pos = master.first().split('\t');
    // The number of events it waited for; NULL or -1 when it never got there.
    bool waited = false;
    const int events =
        scalarOn(replicaHost(), QStringLiteral("SELECT MASTER_POS_WAIT('%1', %2, 30)").arg(pos[0], pos[1]))
            .toInt(&waited);
    ASSERT_TRUE(waited && events >= 0) << "the replica does not follow the sandbox";
}

// Holds the replica back: it receives the sandbox's changes but applies none of them until
// the given time has passed, so a read that does not wait for it finds them missing.
class ReplicaHeldBack
{
  public:
    explicit ReplicaHeldBack(int ms)
    {
        m_db = mysql_init(nullptr);
        if (!mysql_real_connect(m_db, replicaHost().toUtf8().constData(), "root", TestEnv::RootPassword,
                                nullptr, static_cast<unsigned>(TestEnv::sandboxPort()), nullptr, 0) ||
            mysql_query(m_db, "FLUSH TABLES WITH READ LOCK") != 0) {
            ADD_FAILURE() << "cannot hold the replica back: " << mysql_error(m_db);
            return;
        }
        m_release = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            mysql_query(m_db, "UNLOCK TABLES");
        });
    }
    ~ReplicaHeldBack()
    {
        if (m_release.joinable())
            m_release.join();
        mysql_close(m_db);
    }

  private:
    MYSQL* m_db;
    std::thread m_release;
};

// How many statements a server's general log holds that contain a text.
int statements(const ServerGeneralLog& log, const QByteArray& containing)
{
    int n = 0;
    for (const ServerGeneralLog::Entry& e : log.entries())
        n += e.command == "Query" && e.argument.contains(containing) ? 1 : 0;
    return n;
}

class ReplicaTest : public MainWindowFixture
{
  protected:
    void SetUp() override
    {
        if (replicaHost().isEmpty())
            GTEST_SKIP() << "no replica: scripts/test starts the sandbox with --replica and names it in "
                            "ACCT_SANDBOX_REPLICA_HOST";
        MainWindowFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(waitForReplica());
    }
    void TearDown() override
    {
        if (replicaHost().isEmpty())
            return;
        MainWindowFixture::TearDown();
        FrmMain::setAccountDbReplicaHost(QString());
    }
    bool init(const QString& host2)
    {
        return DBInit(TestEnv::sandboxHost(), TestEnv::DeskUser, TestEnv::DeskPassword, "app_admin", host2, 0, "euckr");
    }
    // Blocks the row under the cursor while the replica applies nothing for ms milliseconds;
    // the open history shows the row the block wrote all the same.
    void blockWithReplicaHeldBack(int ms, FrmBlockHistory* history)
    {
        ReplicaHeldBack late(ms);
        dialogs.expect(Answer::Yes);
        window->findChild<QPushButton*>("cmdBlock")->click();
        ASSERT_EQ(history->grid()->MaxRows(), 1);
        QString bigo;
        history->grid()->GetText(7, 1, bigo);
        EXPECT_EQ(bigo, "차단");
    }
    static QString serverId()
    {
        RecordsetPtr rs;
        if (DBQuery(rs, "SELECT @@server_id") != 1)
            return QString();
        return rs->Value(0);
    }
};

TEST_F(ReplicaTest, QueriesReadTheReplicaAndStatementsWriteThePrimary)
{
    ASSERT_TRUE(init(replicaHost()));
    EXPECT_EQ(g_ConnIndex, 1);
    const QString primaryId = scalarOn(TestEnv::sandboxHost(), "SELECT @@server_id");
    const QString replicaId = scalarOn(replicaHost(), "SELECT @@server_id");
    ASSERT_NE(primaryId, replicaId);
    EXPECT_EQ(serverId(), replicaId);

    // A read right after a write finds it, although the replica applies it only later.
    {
        ReplicaHeldBack late(500);
        // A block of an account that does not exist: the server records only its answer.
        const QString token = "f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0";
        DBExecute("CALL cs_change_account('" + token + "', 'ftest_r', 1, 0, 9, '차단', 'desk', '10.0.0.1')");
        RecordsetPtr rs;
        EXPECT_EQ(DBQuery(rs, "SELECT outcome FROM cs_change_token WHERE token = '" + token + "'"), 1);
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->Value(0), "noaccount");
    }
    EXPECT_EQ(g_ConnIndex, 1);
    EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM app_admin.cs_change_token WHERE user_id = 'ftest_r'"),
              "1");
    EXPECT_EQ(dialogs.count(), 0);
}

// The replica stops answering while the program runs: its reconnect shows the connect box
// naming the trouble, and the query is answered by the primary, now and from then on.
TEST_F(ReplicaTest, ReplicaLostWhileRunningHandsTheReadsToThePrimary)
{
    ASSERT_TRUE(init(replicaHost()));
    const QString primaryId = scalarOn(TestEnv::sandboxHost(), "SELECT @@server_id");
    cMySQL& replica = *g_Conn[1];
    const int thread = replica.thread_id();
    replica.setPassword("no longer valid");
    rowsOn(replicaHost(), QStringLiteral("KILL %1").arg(thread));

    dialogs.expect();
    EXPECT_EQ(serverId(), primaryId);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 1045 ")) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains("데이터베이스 서버에 접속할 수 없습니다."));
    EXPECT_EQ(g_ConnIndex, 0);
    EXPECT_EQ(serverId(), primaryId);
    EXPECT_EQ(dialogs.count(), 1);
}

// Nothing answers at the replica's address when the window opens: the connect box names it,
// and the searches are answered by the account database itself.
// A search the operator stops while the replica's link is dead ends there: the link is closed
// and nothing reconnects inside it, the account server is not asked instead (its rows would come
// after the box that said the search was stopped), and the replica stays the searches' server.
TEST_F(ReplicaTest, SearchStoppedOnADeadReplicaLinkGoesToNoOtherServer)
{
    const QString address = QStringLiteral("127.0.0.23");
    FaultProxy proxy(replicaHost(), TestEnv::sandboxPort(), address, 3306);
    ASSERT_NE(proxy.port(), 0);
    // The proxy reads the statements: the desk login's twin without TLS.
    SandboxTls::off();
    struct Restore
    {
        ~Restore() { SandboxTls::use(); }
    } restore;
    ASSERT_TRUE(DBInit(TestEnv::sandboxHost(), TestEnv::PlainDeskUser, TestEnv::DeskPassword, "app_admin", address, 0,
                       "euckr"));
    ASSERT_EQ(g_ConnIndex, 1);
    const QString replicaId = scalarOn(replicaHost(), "SELECT @@server_id");
    ServerGeneralLog primaryLog(folder() + "/primary.log");
    // The operator's Esc, 300 ms into each call.
    cMySQL::SetCallRunner(stopAfter(std::chrono::milliseconds(300)));
    // After the replica's answer whether it replicates, the read itself.
    proxy.failNextReply(FaultProxy::ReplyFault::Stall, 0, 1);
    const int taken = proxy.connectionsTaken();
    dialogs.expect();
    RecordsetPtr rs;
    EXPECT_EQ(DBQuery(rs, "SELECT 'stopped on the replica'"), -1);
    cMySQL::SetCallRunner({});
    ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(dialogs.last().text, cMySQL::CancelledText);
    EXPECT_EQ(statements(primaryLog, "stopped on the replica"), 0) << "sent to the account server after the stop";
    // The stopper's own connection, and no other.
    EXPECT_EQ(proxy.connectionsTaken() - taken, 1);
    EXPECT_EQ(g_ConnIndex, 1);
    // The next search opens the replica's link again and reads there.
    EXPECT_EQ(serverId(), replicaId);
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(ReplicaTest, ReplicaDownAtStartUpTheWindowSearchesThePrimary)
{
    ServerGeneralLog primaryLog(folder() + "/primary.log");
    FrmMain::setAccountDbReplicaHost("127.0.0.3");
    dialogs.expect();
    openWindow();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 2003 ")) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains("127.0.0.3"));
    EXPECT_TRUE(dialogs.last().text.contains("데이터베이스 서버에 접속할 수 없습니다."));

    search("=ftest_a");
    EXPECT_EQ(grid->MaxRows(), 1);
    EXPECT_EQ(statements(primaryLog, "u.user_id = 'ftest_a'"), 1);
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(ReplicaTest, MainWindowSearchesTheReplicaBlocksThePrimaryAndTheLogRowReplicates)
{
    ServerGeneralLog primaryLog(folder() + "/primary.log");
    ServerGeneralLog replicaLog(folder() + "/replica.log", replicaHost());
    FrmMain::setAccountDbReplicaHost(replicaHost());
    openWindow();
    EXPECT_EQ(g_ConnIndex, 1);

    search("=ftest_a");
    ASSERT_EQ(grid->MaxRows(), 1);
    const QByteArray searched = "u.user_id = 'ftest_a'";
    EXPECT_EQ(statements(replicaLog, searched), 1);
    EXPECT_EQ(statements(primaryLog, searched), 0);

    grid->SetActiveCell(3, 1);
    QTest::keyClick(grid, Qt::Key_L, Qt::ControlModifier);
    FrmBlockHistory* history = FrmBlockHistory::find("ftest_a", 1);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->grid()->MaxRows(), 0);

    // Longer than the block's half-second message, after which the history reads again: the
    // open history, read from the replica, already shows the row the block wrote.
    ASSERT_NO_FATAL_FAILURE(blockWithReplicaHeldBack(1200, history));
    EXPECT_EQ(TestEnv::adminScalar("SELECT app_active FROM app_admin.app_priv WHERE user_id = 'ftest_a'"),
              "0");
    EXPECT_EQ(statements(primaryLog, "CALL cs_change_account("), 1);
    // The replica has the change only through replication, never from the program.
    EXPECT_EQ(statements(replicaLog, "CALL "), 0);
    EXPECT_EVENTUALLY(
        scalarOn(replicaHost(), "SELECT bigo FROM app_admin.cs_admin_log WHERE user_id = 'ftest_a'") ==
        "차단");
    EXPECT_EQ(scalarOn(replicaHost(), "SELECT app_active FROM app_admin.app_priv WHERE user_id = 'ftest_a'"),
              "0");
    EXPECT_EQ(statements(replicaLog, "SELECT * FROM cs_admin_log WHERE user_id = 'ftest_a'"), 2);
}

// The replica's SQL thread stops: the window says so once, and the account database answers
// the searches until the replica follows again.
TEST_F(ReplicaTest, StoppedReplicaIsSaidOnceAndThePrimaryAnswersUntilItFollowsAgain)
{
    struct Restart
    {
        ~Restart() { rowsOn(replicaHost(), "START SLAVE SQL_THREAD"); }
    } restart;
    ServerGeneralLog primaryLog(folder() + "/primary.log");
    ServerGeneralLog replicaLog(folder() + "/replica.log", replicaHost());
    FrmMain::setAccountDbReplicaHost(replicaHost());
    openWindow();
    ASSERT_EQ(g_ConnIndex, 1);

    rowsOn(replicaHost(), "STOP SLAVE SQL_THREAD");
    // Another desk blocks an account meanwhile; the stopped replica never gets it.
    ASSERT_TRUE(TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 0 WHERE user_id = 'ftest_a'"));
    dialogs.expect();
    search("=ftest_a");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "조회용 복제 서버가 계정 서버의 변경을 따라오지 않고 있습니다.\r\n"
                                   "복제가 다시 따라올 때까지 계정 서버에서 조회합니다.");
    ASSERT_EQ(grid->MaxRows(), 1);
    EXPECT_EQ(cell(26, 1), "0");
    search("=ftest_b");
    EXPECT_EQ(dialogs.count(), 1) << "said once";
    EXPECT_EQ(statements(primaryLog, "u.user_id = 'ftest_a'"), 1);
    EXPECT_EQ(statements(primaryLog, "u.user_id = 'ftest_b'"), 1);
    EXPECT_EQ(statements(replicaLog, "u.user_id = 'ftest_"), 0);

    rowsOn(replicaHost(), "START SLAVE SQL_THREAD");
    ASSERT_NO_FATAL_FAILURE(waitForReplica());
    search("=ftest_c");
    EXPECT_EQ(statements(replicaLog, "u.user_id = 'ftest_c'"), 1);
    EXPECT_EQ(statements(primaryLog, "u.user_id = 'ftest_c'"), 0);
    EXPECT_EQ(dialogs.count(), 1);
}

// A replica still late when the wait after a write ends does not answer the read that
// follows the write: the account database does, and nothing is said (it is only late).
TEST_F(ReplicaTest, ReplicaLatePastTheWaitLeavesTheReadToThePrimary)
{
    ServerGeneralLog primaryLog(folder() + "/primary.log");
    FrmMain::setAccountDbReplicaHost(replicaHost());
    openWindow();
    search("=ftest_a");
    grid->SetActiveCell(3, 1);
    QTest::keyClick(grid, Qt::Key_L, Qt::ControlModifier);
    FrmBlockHistory* history = FrmBlockHistory::find("ftest_a", 1);
    ASSERT_TRUE(history);
    ASSERT_NO_FATAL_FAILURE(blockWithReplicaHeldBack((ReplicaReads::CatchUpSeconds + 3) * 1000, history));
    EXPECT_EQ(statements(primaryLog, "SELECT * FROM cs_admin_log WHERE user_id = 'ftest_a'"), 1);
    EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(g_ConnIndex, 1);
}

} // namespace
