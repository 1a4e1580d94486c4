// The account database as a Galera cluster behind HAProxy (scripts/sandbox-db start --cluster):
// two desks on two nodes, nodes killed under a search and a block, reads through another node,
// nodes out of sync, and tables the cluster does not replicate.
#include "MainWindowFixture.h"

#include "FaultProxy.h"
#include "SandboxTls.h"

#include "app/FrmMain.h"
#include "app/LostChange.h"
#include "db/cMySQL.h"
#include "db/modMySQL_Func.h"
#include "forms/FrmFloatMsg.h"

#include <QProcess>
#include <QTest>
#include <QTimer>

#include <mysql.h>

#include <functional>
#include <map>

using Dialogs::Answer;

namespace {

QString nodeHost(int node)
{
    return QStringLiteral("127.0.0.1%1").arg(node);
}

// scripts/sandbox-db node WHAT N.
bool clusterNode(const char* what, int node)
{
    QProcess script;
    script.start(QStringLiteral(ACCT_SOURCE_DIR "/scripts/sandbox-db"),
                 {QStringLiteral("node"), QString::fromLatin1(what), QString::number(node)});
    if (!script.waitForFinished(180000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        ADD_FAILURE() << "sandbox-db node " << what << " " << node << ": "
                      << script.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// A session of its own on one node, as root or as another desk.
class NodeSession
{
  public:
    NodeSession(int node, const char* user, const char* password)
    {
        m_db = mysql_init(nullptr);
        mysql_options(m_db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const QByteArray ca = QFile::encodeName(TestEnv::sandboxTlsFile(QStringLiteral("ca.pem")));
        const my_bool verify = 1;
        mysql_optionsv(m_db, MYSQL_OPT_SSL_CA, ca.constData());
        mysql_optionsv(m_db, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        if (!mysql_real_connect(m_db, nodeHost(node).toLatin1().constData(), user, password, "app_admin", 3306,
                                nullptr, 0))
            ADD_FAILURE() << "node " << node << ": " << mysql_error(m_db);
        mysql_set_character_set(m_db, "utf8mb4");
    }
    ~NodeSession() { mysql_close(m_db); }
    NodeSession(const NodeSession&) = delete;
    NodeSession& operator=(const NodeSession&) = delete;

    // The error number (0: carried out).
    unsigned run(const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        if (mysql_real_query(m_db, text.constData(), static_cast<unsigned long>(text.size())) != 0)
            return mysql_errno(m_db);
        if (MYSQL_RES* res = mysql_store_result(m_db))
            mysql_free_result(res);
        return 0;
    }

  private:
    MYSQL* m_db = nullptr;
};

// KILL statements a node has carried out since it started.
int killsOn(int node)
{
    return TestEnv::adminRowsOn(nodeHost(node), QStringLiteral("SHOW GLOBAL STATUS LIKE 'Com_kill'"))
        .value(0)
        .section('\t', 1)
        .toInt();
}

class ClusterTest : public MainWindowFixture
{
  protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ACCT_SANDBOX_CLUSTER"))
            GTEST_SKIP() << "needs the cluster sandbox (scripts/sandbox-db start --cluster --tls)";
        MainWindowFixture::SetUp();
        ASSERT_TRUE(TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
    }
    void TearDown() override
    {
        if (qEnvironmentVariableIsEmpty("ACCT_SANDBOX_CLUSTER"))
            return;
        FrmMain::setAccountDbReplicaHost(QString());
        // Every node back in the cluster for the next test.
        for (int node = 1; node <= 3; ++node)
            clusterNode("heal", node);
        MainWindowFixture::TearDown();
    }
    QString active()
    {
        return TestEnv::adminScalar(
            "SELECT app_active FROM app_admin.app_priv WHERE user_id = 'ftest_a' AND app_id = 1");
    }
    QStringList logRows()
    {
        return TestEnv::adminRows(
            "SELECT loghost, bigo FROM app_admin.cs_admin_log WHERE user_id = 'ftest_a' ORDER BY id");
    }
    // The node the program's account session is on.
    int programNode()
    {
        RecordsetPtr rs;
        if (modMySQL_Func::DBReadBack(rs, QStringLiteral("SELECT @@server_id")) < 0 || !rs || rs->Eof())
            return 0;
        const int node = rs->Value(0).toInt() - 10;
        modMySQL_Func::CloseRecordset(rs);
        return node;
    }
    // Blocks the row, answering the question with Yes and the box after it with OK.
    void pressBlock(int row)
    {
        grid->SetActiveCell(3, row);
        activate();
        dialogs.expect(Answer::Yes);
        dialogs.expect();
        window->findChild<QPushButton*>("cmdBlock")->click();
    }
    void closeWindow()
    {
        window->close();
        window.reset();
        modMySQL_Func::DBClose();
    }
};

// Another desk on another node blocks the same account while this desk's unit is under way: the
// cluster refuses this desk's unit as a whole (1213 at its INSERT or at its COMMIT). Nothing of it
// stays, nothing is undone (the undo would revert the other desk's change), no row is written for
// it, and the operator is told once and sees what the cluster holds.
TEST_F(ClusterTest, TwoDesksBlockingOneAccountOnTwoNodes)
{
    // The units of the desk's own statements, which the cluster certifies statement by statement.
    FrmMain::setChangeWay(LostChange::Way::Statements);
    for (const char* heldAt : {"INSERT INTO cs_admin_log", "COMMIT"}) {
        SCOPED_TRACE(heldAt);
        ASSERT_TRUE(TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_admin_log WHERE user_id = 'ftest_a'"));
        // This desk on node 1, through a proxy that lets the other desk go first.
        FaultProxy proxy(nodeHost(1), 3306, QStringLiteral("127.0.0.21"), 3306);
        ASSERT_NE(proxy.port(), 0);
        throughProxy(QStringLiteral("127.0.0.21"));
        unsigned otherDesk = 1;
        proxy.onStatement(heldAt, FaultProxy::Moment::BeforeSending, [&] {
            NodeSession desk(2, TestEnv::PlainDeskUser, TestEnv::DeskPassword);
            otherDesk = desk.run("START TRANSACTION");
            otherDesk += desk.run("UPDATE app_priv SET app_active = 0 WHERE user_id = 'ftest_a' and app_id = 1");
            otherDesk += desk.run("INSERT INTO cs_admin_log (loghost, logip, user_id, logtype, bigo, app_id) "
                                  "VALUES ('other-desk', '10.0.0.2', 'ftest_a', 9, '차단', 1)");
            otherDesk += desk.run("COMMIT");
        });
        openWindow();
        search("ftest");
        const int row = rowOf("ftest_a");
        ASSERT_GT(row, 0);
        dialogs.clear();
        pressBlock(row);

        EXPECT_EQ(otherDesk, 0u);
        ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
        EXPECT_TRUE(dialogs.last().text.startsWith("오류로 인해 수정할 수 없습니다.")) << dialogs.last().text.toStdString();
        EXPECT_TRUE(dialogs.last().text.contains("1213"));
        EXPECT_TRUE(dialogs.last().text.contains("계정은 바뀌지 않았습니다."));
        // The other desk's change stands, with its row alone.
        EXPECT_EQ(active(), "0");
        EXPECT_EQ(logRows(), QStringList({"other-desk\t차단"}));
        // The grid shows what the cluster holds, and the desk may try again (now to unblock).
        EXPECT_EQ(cell(26, row), "0");
        EXPECT_EQ(window->findChild<QPushButton*>("cmdBlock")->text(), "차단해제");
        closeWindow();
        throughProxy(QString());
    }
}

// The node a desk's session is on dies while a search of 50,000 accounts waits on it: the read
// goes once more through the balancer to another node, and the grid fills without a box. The
// reconnect stops no session anywhere (the other nodes' ids are not this session's).
TEST_F(ClusterTest, NodeKilledDuringALargeSearch)
{
    const auto removeRows = [] {
        TestEnv::adminExec("DELETE FROM app_admin.app_priv WHERE user_id LIKE 'fbig%'");
        TestEnv::adminExec("DELETE FROM app_admin.app_user WHERE user_id LIKE 'fbig%'");
    };
    removeRows();
    ASSERT_TRUE(TestEnv::adminExec("INSERT INTO app_admin.app_user (user_id, user_name) SELECT "
                                   "CONCAT('fbig', LPAD(seq, 6, '0')), CONCAT('대량 상사 ', seq) "
                                   "FROM app_admin.seq_1_to_50000"));
    ASSERT_TRUE(TestEnv::adminExec("INSERT INTO app_admin.app_priv (app_id, user_id, limitdate, pgoptions, app_active, "
                                   "bigo, use_demo, pda_r_use, bigo2) SELECT 1, CONCAT('fbig', LPAD(seq, 6, '0')), "
                                   "'2030-01-01', '', 1, '', 0, 0, '로벤지사후불정산' FROM app_admin.seq_1_to_50000"));
    struct Cleanup
    {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{removeRows};

    openWindow();
    const int node = programNode();
    ASSERT_GE(node, 1);
    std::map<int, int> killsBefore;
    for (int other = 1; other <= 3; ++other)
        if (other != node)
            killsBefore[other] = killsOn(other);
    // The search waits on the node behind a lock of its own, then the node dies under it.
    auto lock = std::make_unique<NodeSession>(node, "root", TestEnv::RootPassword);
    ASSERT_EQ(lock->run("LOCK TABLES app_admin.app_priv WRITE"), 0u);
    QTimer::singleShot(1500, [&] { clusterNode("kill", node); });
    dialogs.clear();
    search("fbig%");
    lock.reset();

    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(grid->MaxRows(), 50000);
    EXPECT_EQ(rowOf("fbig050000"), 50000);
    EXPECT_NE(programNode(), node);
    for (const auto& [other, kills] : killsBefore)
        EXPECT_EQ(killsOn(other), kills) << "node " << other;
}

// The node under a desk's block dies at its COMMIT: before the COMMIT reached it (the change is not
// made: no row) or once it had committed and replicated it, with the answer lost (one row). What the
// cluster holds decides, read through another node.
TEST_F(ClusterTest, NodeKilledUnderABlock)
{
    // The units of the desk's own statements, which the cluster certifies statement by statement.
    FrmMain::setChangeWay(LostChange::Way::Statements);
    const struct
    {
        FaultProxy::Moment moment;
        const char* activeAfter;
        int rows;
    } cases[] = {
        {FaultProxy::Moment::BeforeSending, "1", 0},
        {FaultProxy::Moment::WithAnswerLost, "0", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rows);
        ASSERT_TRUE(TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_admin_log WHERE user_id = 'ftest_a'"));
        // On node 1, behind a proxy that reads the statements and that, like the balancer, hands
        // the connections after the node's death to another node.
        FaultProxy proxy(nodeHost(1), 3306, QStringLiteral("127.0.0.21"), 3306);
        throughProxy(QStringLiteral("127.0.0.21"));
        openWindow();
        search("ftest");
        ASSERT_EQ(programNode(), 1);
        struct Heal
        {
            ~Heal() { clusterNode("heal", 1); }
        } heal;
        proxy.onStatement("COMMIT", k.moment, [&proxy] {
            proxy.setServer(nodeHost(2), 3306);
            clusterNode("kill", 1);
        });
        const int row = rowOf("ftest_a");
        dialogs.clear();
        pressBlock(row);

        EXPECT_EQ(active(), k.activeAfter);
        EXPECT_EQ(logRows().size(), k.rows);
        EXPECT_EQ(cell(26, row), k.activeAfter);
        if (k.rows == 0) {
            ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(dialogs.last().text, "오류로 인해 수정할 수 없습니다.");
        } else {
            EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
        }
        closeWindow();
        throughProxy(QString());
    }
}

// A block by the server's procedure whose node dies while another desk, on another node, changes
// the same account. The desk asks the token on the node the balancer hands it to next: a call the
// dead node never ran is sent once more there, and finds the other desk's block made first; a call
// it ran and replicated is told done, and the other desk's later unblock stands. Either way the
// account ends as the last committed change left it, with a row for each change made and none more.
TEST_F(ClusterTest, NodeKilledUnderABlockByProcedureWhileAnotherDeskChangesTheAccount)
{
    const struct
    {
        const char* name;
        FaultProxy::Moment moment;
        int otherValue; // what the other desk makes of the account meanwhile
        const char* activeAfter;
        QStringList rows;
        const char* ourOutcome;
    } cases[] = {
        {"node dies before running the call", FaultProxy::Moment::BeforeSending, 0, "0", {"other-desk\t차단"},
         "already"},
        {"node dies after the call, its answer lost", FaultProxy::Moment::WithAnswerLost, 1, "1",
         {"desk\t차단", "other-desk\t해제"}, "changed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_admin_log WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_change_token WHERE user_id = 'ftest_a'"));
        FaultProxy proxy(nodeHost(1), 3306, QStringLiteral("127.0.0.22"), 3306);
        throughProxy(QStringLiteral("127.0.0.22"));
        FrmMain::setChangeWay(LostChange::Way::Procedure);
        openWindow();
        search("ftest");
        ASSERT_EQ(programNode(), 1);
        struct Heal
        {
            ~Heal() { clusterNode("heal", 1); }
        } heal;
        unsigned otherDesk = 1;
        proxy.onStatement("CALL cs_change_account(", k.moment, [&] {
            {
                NodeSession desk(2, TestEnv::DeskUser, TestEnv::DeskPassword);
                otherDesk = desk.run(
                    QStringLiteral("CALL cs_change_account(MD5(RAND()), 'ftest_a', 1, %1, 9, '%2', 'other-desk', "
                                   "'10.0.0.2')")
                        .arg(k.otherValue)
                        .arg(k.otherValue == 0 ? "차단" : "해제"));
            }
            proxy.setServer(nodeHost(2), 3306);
            clusterNode("kill", 1);
        });
        const int row = rowOf("ftest_a");
        dialogs.clear();
        pressBlock(row);

        EXPECT_EQ(otherDesk, 0u);
        EXPECT_EQ(active(), k.activeAfter);
        EXPECT_EQ(TestEnv::adminRows("SELECT CASE WHEN loghost = 'other-desk' THEN loghost ELSE 'desk' END, bigo "
                                     "FROM app_admin.cs_admin_log WHERE user_id = 'ftest_a' ORDER BY id"),
                  k.rows);
        EXPECT_EQ(TestEnv::adminScalar("SELECT outcome FROM app_admin.cs_change_token WHERE user_id = 'ftest_a' "
                                       "AND loghost <> 'other-desk'"),
                  k.ourOutcome);
        if (k.moment == FaultProxy::Moment::BeforeSending) {
            ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
            EXPECT_TRUE(dialogs.last().text.startsWith("오류로 인해 수정할 수 없습니다.\r\n\r\n다른 곳에서 이 계정을 "
                                                       "먼저 차단하였습니다. (마지막 기록: other-desk 10.0.0.2 "))
                << dialogs.last().text.toStdString();
            EXPECT_EQ(cell(26, row), "0");
        } else {
            EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
        }
        closeWindow();
        throughProxy(QString());
    }
}

// Searches from a named node, writes through the balancer: every read on a node waits for what
// the cluster committed before it, so a search right after a block through another node shows it.
TEST_F(ClusterTest, ReadRightAfterABlockThroughAnotherNode)
{
    FrmMain::setAccountDbReplicaHost(nodeHost(3));
    openWindow();
    RecordsetPtr rs;
    ASSERT_GE(modMySQL_Func::DBQuery(rs, QStringLiteral("SELECT @@SESSION.wsrep_sync_wait, @@server_id")), 0);
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(rs->Value(0), "1");
    EXPECT_EQ(rs->Value(1), "13") << "searches from the named node";
    modMySQL_Func::CloseRecordset(rs);

    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        search("ftest_a");
        const int row = rowOf("ftest_a");
        ASSERT_GT(row, 0);
        const QString before = cell(26, row);
        dialogs.clear();
        grid->SetActiveCell(3, row);
        dialogs.expect(Answer::Yes);
        window->findChild<QPushButton*>("cmdBlock")->click();
        search("ftest_a");
        EXPECT_NE(cell(26, rowOf("ftest_a")), before);
        EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
    }
}

// A node out of sync is not read: the named node falls behind (desynced) and the searches go
// through the balancer until it is back; a connect through the balancer never stays on it; a
// session on a node that leaves the cluster (wsrep_ready OFF) has its read sent once more on a
// synced node.
TEST_F(ClusterTest, NodeOutOfSyncIsNotRead)
{
    FrmMain::setAccountDbReplicaHost(nodeHost(3));
    openWindow();
    ASSERT_TRUE(clusterNode("desync", 3));
    dialogs.clear();
    dialogs.expect();
    search("ftest");
    EXPECT_GT(rowOf("ftest_a"), 0);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("조회용 복제 서버가")) << dialogs.last().text.toStdString();
    closeWindow();
    FrmMain::setAccountDbReplicaHost(QString());

    // Through the balancer, connection after connection: never on the desynced node.
    for (int i = 0; i < 4; ++i) {
        openWindow();
        EXPECT_NE(programNode(), 3);
        closeWindow();
    }
    ASSERT_TRUE(clusterNode("resync", 3));

    openWindow();
    const int node = programNode();
    ASSERT_GE(node, 1);
    ASSERT_TRUE(clusterNode("isolate", node));
    dialogs.clear();
    search("ftest");
    EXPECT_GT(rowOf("ftest_a"), 0);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
    EXPECT_NE(programNode(), node);
    ASSERT_TRUE(clusterNode("rejoin", node));
}

// The program's node leaves the cluster's primary component (quorum lost there) before a block,
// and during one. Before: the block's first read is refused (1047) and goes once more on a synced
// node, where the block is made. During: the unit's UPDATE is refused; the unit is rolled back
// before any box, and one box says in the program's words that the cluster cannot be used now
// and that the account was not changed.
TEST_F(ClusterTest, NodeLeavingTheClusterBeforeAndDuringABlock)
{
    // The units of the desk's own statements, which the cluster certifies statement by statement.
    FrmMain::setChangeWay(LostChange::Way::Statements);
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "during the block" : "before the block");
        ASSERT_TRUE(TestEnv::adminExec("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'ftest_a'"));
        ASSERT_TRUE(TestEnv::adminExec("DELETE FROM app_admin.cs_admin_log WHERE user_id = 'ftest_a'"));
        FaultProxy proxy(nodeHost(1), 3306, QStringLiteral("127.0.0.21"), 3306);
        ASSERT_NE(proxy.port(), 0);
        throughProxy(QStringLiteral("127.0.0.21"));
        openWindow();
        search("ftest");
        ASSERT_EQ(programNode(), 1);
        // The balancer hands new connections to a node of the primary component.
        const auto leave = [&proxy] {
            proxy.setServer(nodeHost(2), 3306);
            clusterNode("isolate", 1);
        };
        if (during)
            proxy.onStatement("UPDATE app_priv", FaultProxy::Moment::BeforeSending, leave);
        else
            leave();
        // What the primary component holds, asked of a node in it (the balancer may not have
        // noticed yet that node 1 left).
        const auto activeOnNode2 = [] {
            return TestEnv::adminRowsOn(nodeHost(2), "SELECT app_active FROM app_admin.app_priv WHERE user_id = "
                                                     "'ftest_a' AND app_id = 1")
                .value(0);
        };
        const auto logRowsOnNode2 = [] {
            return TestEnv::adminRowsOn(nodeHost(2), "SELECT loghost FROM app_admin.cs_admin_log WHERE user_id = "
                                                     "'ftest_a'")
                .size();
        };
        const int row = rowOf("ftest_a");
        dialogs.clear();
        grid->SetActiveCell(3, row);
        activate();
        dialogs.expect(Answer::Yes);
        if (during)
            dialogs.expect();
        window->findChild<QPushButton*>("cmdBlock")->click();
        if (during) {
            ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
            EXPECT_TRUE(dialogs.last().text.startsWith(cMySQL::ClusterUnavailableText)) << dialogs.last().text.toStdString();
            EXPECT_TRUE(dialogs.last().text.contains("계정은 바뀌지 않았습니다."));
            EXPECT_FALSE(dialogs.last().text.contains("WSREP")) << "the server's own text";
            EXPECT_EQ(activeOnNode2(), "1");
            EXPECT_EQ(logRowsOnNode2(), 0);
        } else {
            EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(activeOnNode2(), "0");
            EXPECT_EQ(logRowsOnNode2(), 1);
        }
        closeWindow();
        throughProxy(QString());
        ASSERT_TRUE(clusterNode("rejoin", 1));
    }
}

// A session on a node that falls behind (desynced, its applier held) has its causal read time
// out (1205): the read goes once more on a synced node, and the grid fills without a box.
TEST_F(ClusterTest, ReadHeldByADesyncedNodeGoesToASyncedOne)
{
    FaultProxy proxy(nodeHost(1), 3306, QStringLiteral("127.0.0.21"), 3306);
    ASSERT_NE(proxy.port(), 0);
    throughProxy(QStringLiteral("127.0.0.21"));
    openWindow();
    ASSERT_EQ(programNode(), 1);
    // A short causal read limit on the node, so that the test need not wait its 30 s.
    TestEnv::adminRowsOn(nodeHost(1), "SET GLOBAL wsrep_provider_options = 'repl.causal_read_timeout=PT3S'");
    struct Back
    {
        ~Back()
        {
            TestEnv::adminRowsOn(nodeHost(1), "SET GLOBAL wsrep_provider_options = 'repl.causal_read_timeout=PT30S'");
        }
    } back;
    ASSERT_TRUE(clusterNode("desync", 1));
    proxy.setServer(nodeHost(2), 3306);
    {
        // The node's applier waits behind a lock; the cluster goes on writing.
        NodeSession holder(1, "root", TestEnv::RootPassword);
        ASSERT_EQ(holder.run("FLUSH TABLES WITH READ LOCK"), 0u);
        TestEnv::adminRowsOn(nodeHost(2), "UPDATE app_admin.app_priv SET bigo = 'behind' WHERE user_id = 'ftest_b'");
        dialogs.clear();
        search("ftest");
        holder.run("UNLOCK TABLES");
    }
    EXPECT_GT(rowOf("ftest_a"), 0);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(programNode(), 2);
    ASSERT_TRUE(clusterNode("resync", 1));
}

// Tables without transactions are not replicated by the cluster: the program refuses them at its
// start with a box, and its window closes without a statement on them.
TEST_F(ClusterTest, TablesWithoutTransactionsAreRefusedAtStart)
{
    ASSERT_TRUE(TestEnv::adminExec("ALTER TABLE app_admin.cs_admin_log ENGINE = MyISAM"));
    struct Back
    {
        ~Back() { TestEnv::adminExec("ALTER TABLE app_admin.cs_admin_log ENGINE = InnoDB"); }
    } back;
    dialogs.expect();
    window = std::make_unique<FrmMain>();
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(modMySQL_Func::ClusterTablesText)) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains("cs_admin_log (MyISAM)"));
    EXPECT_FALSE(modMySQL_Func::g_Conn[0]);
}

} // namespace
