// The connection against a link that fails: a server that never greets, answers that stop
// or break off halfway, and changes whose answer is lost after the server carried them out.
#include "db/SqlText.h"
#include "db/cMySQL.h"

#include "FaultProxy.h"
#include "RecordingDialogs.h"
#include "SandboxTls.h"
#include "ServerGeneralLog.h"
#include "StopAfter.h"
#include "TestEnv.h"
#include "util/AppTitle.h"

#include <QRegularExpression>

#include <chrono>
#include <cstdio>

using Fault = FaultProxy::ReplyFault;

namespace {

// Sent in one go, the answer is a little over 2 MB: a cut after 1 MB falls among its rows.
const QString BigSelect = QStringLiteral("SELECT seq, REPEAT('x', 40) FROM seq_1_to_50000");

class LinkFaultTest : public TempProgramFolder
{
  protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        AppTitle = QStringLiteral("테스트 제목");
        // Short enough for a test; the program's own figures are the defaults.
        cMySQL::SetTimeouts({2, 2, 2});
        // The proxy reads the statements; these tests of the connection's own behaviour change a
        // table of their own, which the desk login may not, so they connect as root.
        SandboxTls::off();
        TestEnv::adminExec("DROP TABLE IF EXISTS app_admin.t_faults");
        TestEnv::adminExec("CREATE TABLE app_admin.t_faults (id INT PRIMARY KEY, v INT)");
        TestEnv::adminExec("INSERT INTO app_admin.t_faults VALUES (1, 0)");
    }
    void TearDown() override
    {
        cMySQL::SetTimeouts({});
        SandboxTls::use();
        TestEnv::adminExec("DROP TABLE IF EXISTS app_admin.t_faults");
        TempProgramFolder::TearDown();
    }

    bool connectThrough(cMySQL& c, const FaultProxy& proxy)
    {
        return c.real_connect(QStringLiteral("127.0.0.1"), QStringLiteral("root"), TestEnv::RootPassword,
                              QStringLiteral("app_admin"), proxy.port(), QString(), 0, false,
                              QStringLiteral("euckr"));
    }

    static int received(const ServerGeneralLog& log, const QByteArray& statement)
    {
        int n = 0;
        for (const ServerGeneralLog::Entry& e : log.entries())
            n += e.command == "Query" && e.argument == statement ? 1 : 0;
        return n;
    }

    RecordingDialogs dialogs;
};

TEST(SqlText, OnlyReadsTellsStatementsThatCanBeSentAgain)
{
    const struct
    {
        const char* sql;
        bool reads;
    } cases[] = {
        {"SELECT 1", true},
        {"  select * from app", true},
        {"(SELECT 1) UNION (SELECT 2)", true},
        {"/* note */ SELECT 1", true},
        {"-- note\nSHOW VARIABLES", true},
        {"# note\nDESCRIBE app", true},
        {"desc app", true},
        {"EXPLAIN SELECT 1", true},
        {"SELECTx 1", false},
        {"UPDATE app_priv SET app_active = 0", false},
        {"INSERT INTO cs_admin_log (bigo) VALUES ('SELECT')", false},
        {"DELETE FROM app", false},
        {"set names euckr", false},
        {"/*!40101 UPDATE app SET x = 1 */", false},
        {"/* never closed SELECT", false},
        {"--SELECT 1", false},
        {"", false},
        // What the server runs as a change although it starts as a read.
        {"SELECT 1 /*!50100 INTO OUTFILE '/tmp/x' */", false},
        {"SELECT * FROM app INTO OUTFILE '/tmp/app.txt'", false},
        {"SELECT 1e5INTO OUTFILE '/tmp/x'", false},
        {"SELECT app_active FROM app_priv WHERE user_id = 'kim' FOR UPDATE", false},
        {"SELECT 1 FROM app LOCK IN SHARE MODE", false},
        {"ANALYZE UPDATE app_priv SET app_active = 1", false},
        {"EXPLAIN ANALYZE SELECT 1", false},
        {"WITH t AS (SELECT 1) SELECT * FROM t", false},
        {"SELECT NEXTVAL(seq)", false},
        {"SELECT NEXT VALUE FOR seq", false},
        {"SELECT mydb.audit_touch(1)", false},
        {"SELECT my_func(2)", false},
        {"SELECT 1; DELETE FROM app", false},
        // Ends a string only without backslash escapes: read both ways, it is a change.
        {"SELECT 'a\\' INTO OUTFILE '/tmp/x' -- '", false},
        {"SELECT 1 --\xc2\xa0INTO OUTFILE '/tmp/x'", false},
        // The program's own reads stay reads.
        {"SELECT MASTER_POS_WAIT('mysql-bin.000001', 4096, 5)", true},
        {"SELECT ID, USER, HOST FROM information_schema.PROCESSLIST WHERE ID IN (7, CONNECTION_ID())", true},
        {"SELECT loghost, logtime >= NOW() - INTERVAL 60 SECOND FROM cs_admin_log ORDER BY id DESC LIMIT 1",
         true},
        {"SELECT * FROM app WHERE user_id LIKE '%o''b\\\\r%';", true},
        {"SHOW VARIABLES LIKE 'version'", true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(SqlText::onlyReads(QString::fromUtf8(k.sql)), k.reads) << k.sql;
}

// A server that takes the connection and never greets: the connect gives up with the
// connect box instead of waiting for ever.
TEST_F(LinkFaultTest, SilentServerFailsTheConnectWithTheConnectBox)
{
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
    ASSERT_NE(proxy.port(), 0);
    proxy.setSilent(true);
    dialogs.expect();
    cMySQL c;
    EXPECT_FALSE(connectThrough(c, proxy));
    EXPECT_FALSE(c.isConnected());
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Error 20\\d\\d ")).match(dialogs.last().text).hasMatch())
        << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("데이터베이스 서버에 접속할 수 없습니다.")));
}

// A stop ends the wait within a few seconds on a link that went dead, on every system and
// whatever the library waits in: a link that goes silent in the middle of a statement, and a host
// that takes the connection and never greets. Neither ever answers the client's end of the link,
// so only the cut ends the wait (the KILL QUERY for the statement reaches the server, but its
// answer cannot come back); the program's own limits, a minute for a read and ten seconds for a
// connect, are far off. One box says so; nothing more is sent on the stopped link, the stopped
// statement is not sent again and a stopped connect is not tried again.
TEST_F(LinkFaultTest, StopEndsTheWaitOnADeadLinkWithinSeconds)
{
    cMySQL::SetTimeouts({});
    const QByteArray swallowed = "SELECT 'swallowed'";
    const struct
    {
        const char* name;
        bool greets;
    } cases[] = {
        {"link silent after the greeting, in the middle of a statement", true},
        {"server that takes the connection and never greets", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        dialogs.clear();
        ServerGeneralLog log(folder() + QStringLiteral("/general-stop-%1.log").arg(&k - cases));
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
        ASSERT_NE(proxy.port(), 0);
        proxy.setDeaf(true);
        cMySQL c;
        int thread = 0;
        if (k.greets) {
            ASSERT_TRUE(connectThrough(c, proxy));
            thread = c.thread_id();
            proxy.failNextReply(Fault::Stall, 0);
        } else {
            proxy.setSilent(true);
        }
        dialogs.expect();
        std::chrono::steady_clock::time_point stopped{};
        {
            cMySQL::SetCallRunner(stopAfter(std::chrono::milliseconds(300), &stopped));
            struct Reset
            {
                ~Reset() { cMySQL::SetCallRunner({}); }
            } reset;
            if (k.greets)
                EXPECT_FALSE(c.query(QString::fromLatin1(swallowed), false));
            else
                EXPECT_FALSE(connectThrough(c, proxy));
        }
        ASSERT_NE(stopped, std::chrono::steady_clock::time_point{}) << "the call ended before the stop";
        const double afterStop = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
        EXPECT_LT(afterStop, 3.5) << "the stop did not end the wait on the dead link";
        EXPECT_TRUE(c.cancelled());
        ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
        EXPECT_EQ(dialogs.last().text, cMySQL::CancelledText);
        if (k.greets) {
            // What the server received (behind a cluster's balancer the log watched may be another
            // node's).
            if (!c.onCluster()) {
                EXPECT_EQ(received(log, swallowed), 1);
                EXPECT_EQ(log.statements(thread).value(log.statements(thread).size() - 1), swallowed);
            }
            // The stop ended the command: the cut link is closed, and only the stopper's own short
            // connection was made; nothing reconnected inside the stopped call.
            EXPECT_FALSE(c.isConnected());
            EXPECT_EQ(proxy.connectionsTaken(), 2);
            // The next statement opens a new link by itself and is served as usual.
            const RecordsetPtr next = c.query(QStringLiteral("SELECT 'next'"), false);
            ASSERT_TRUE(next);
            EXPECT_EQ(next->Value(0), "next");
            EXPECT_FALSE(c.cancelled());
            EXPECT_EQ(proxy.connectionsTaken(), 3);
            EXPECT_EQ(dialogs.count(), 1);
        } else {
            EXPECT_FALSE(c.isConnected());
            EXPECT_EQ(proxy.connectionsTaken(), 1);
        }
        std::printf("[ stop    ] %s: %.2f s from the stop to its box\n", k.name, afterStop);
    }
}

// An answer that stops or breaks off after so many bytes is a lost connection, never an
// empty or partial result: a read is sent once more on a new connection and comes whole.
TEST_F(LinkFaultTest, ResultCutOrStalledIsReadAgainWhole)
{
    const struct
    {
        const char* name;
        Fault fault;
        qint64 bytes;
    } cases[] = {
        {"cut during the column definitions", Fault::Cut, 20},
        {"cut after 1 MB of rows", Fault::Cut, 1 << 20},
        {"server stops after 1 MB of rows", Fault::Stall, 1 << 20},
        {"server stops before answering", Fault::Stall, 0},
    };
    for (const bool handedOver : {false, true}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (handedOver ? ", rows handed over as they arrive" : ""));
            FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
            cMySQL c;
            ASSERT_TRUE(connectThrough(c, proxy));
            proxy.failNextReply(k.fault, k.bytes);
            // Behind a cluster's balancer the reconnect after a read that ran out of time may
            // reach another node, where its first copy is out of reach: then it is not sent again
            // and the operator gets the read's box (TimedOutReadIsNotSentAgainWhileItsFirstCopyMayRun).
            const bool mayReachAnotherNode = k.fault == Fault::Stall && c.onCluster();
            if (mayReachAnotherNode)
                dialogs.answerAllWithDefault();
            // The values in the order they were handed over; the rows of a read sent again
            // start again from the first.
            QStringList values;
            bool answered = true;
            if (handedOver) {
                const int n = c.queryRows(BigSelect, false, [&](Recordset& rs, int from) {
                    values = values.mid(0, from);
                    for (; !rs.Eof(); rs.MoveNext())
                        values << rs.Value(0);
                });
                answered = n >= 0;
                if (answered || !mayReachAnotherNode) {
                    EXPECT_EQ(n, 50000);
                }
            } else {
                RecordsetPtr rs = c.query(BigSelect, false);
                answered = rs != nullptr;
                if (answered || !mayReachAnotherNode) {
                    ASSERT_TRUE(rs);
                    EXPECT_EQ(rs->RecordCount(), 50000);
                    for (; !rs->Eof(); rs->MoveNext())
                        values << rs->Value(0);
                }
            }
            if (!answered && mayReachAnotherNode) {
                ASSERT_EQ(dialogs.count(), 1);
                EXPECT_TRUE(dialogs.last().text.startsWith("Error 2013 ")) << dialogs.last().text.toStdString();
                dialogs.clear();
                dialogs.answerAllWithDefault(false);
                continue;
            }
            dialogs.answerAllWithDefault(false);
            ASSERT_EQ(values.size(), 50000);
            EXPECT_EQ(values.first(), "1");
            EXPECT_EQ(values.last(), "50000");
            EXPECT_EQ(c.affected_rows(), 50000);
            // Sent again on a connection of its own. Not told by the session's number: on a
            // cluster the new connection may reach another node, which may hand out the same.
            EXPECT_EQ(proxy.connectionsTaken(), 2);
            EXPECT_FALSE(c.outcomeLost());
            EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
        }
    }
}

// A read whose answer breaks off and whose reconnect finds a server that loses everything:
// the rows handed over before the break are not its answer, which is -1, told in one box.
TEST_F(LinkFaultTest, ReadCutAmongRowsHandedOverFailsWhole)
{
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
    cMySQL c;
    ASSERT_TRUE(connectThrough(c, proxy));
    proxy.setDropAfterFault(true);
    proxy.failNextReply(Fault::Cut, 1 << 20);
    int handed = 0;
    dialogs.expect();
    EXPECT_EQ(c.queryRows(BigSelect, false, [&](Recordset& rs, int) { handed += rs.RecordCount(); }), -1);
    EXPECT_GT(handed, 0);
    EXPECT_LT(handed, 50000);
    EXPECT_EQ(c.affected_rows(), -1);
    EXPECT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
}

// Without the reconnect (real_query) the broken answer reaches the caller as error 2013.
TEST_F(LinkFaultTest, ResultCutShortRaisesInsteadOfReturningRows)
{
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
    cMySQL c;
    ASSERT_TRUE(connectThrough(c, proxy));
    proxy.failNextReply(Fault::Cut, 1 << 20);
    try {
        RecordsetPtr rs = c.real_query(BigSelect, -1);
        FAIL() << "a result cut short came back with " << (rs ? rs->RecordCount() : -1) << " rows";
    } catch (const MySQLError& e) {
        EXPECT_EQ(e.number, 2013) << e.description.toStdString();
        EXPECT_EQ(e.source, "cMysql::real_query");
    }
}

// The server carried the change out and its answer was lost: the change is not sent again,
// the caller learns that its outcome is unknown, and the connection is open again.
TEST_F(LinkFaultTest, ChangeWhoseAnswerIsLostIsNotSentAgain)
{
    const struct
    {
        const char* name;
        const char* sql;
        Fault fault;
        const char* after; // what the server holds afterwards: rows and the sum of v
    } cases[] = {
        {"update, link cut", "UPDATE t_faults SET v = v + 1 WHERE id = 1", Fault::Cut, "2"},
        {"update, session lives on", "UPDATE t_faults SET v = v + 1 WHERE id = 1", Fault::CutKeepSession,
         "2"},
        {"update, answer stalled", "UPDATE t_faults SET v = v + 1 WHERE id = 1", Fault::Stall, "2"},
        {"insert, link cut", "INSERT INTO t_faults VALUES (2, 5)", Fault::Cut, "7"},
        {"update dropped before the server", "UPDATE t_faults SET v = v + 1 WHERE id = 1", Fault::Drop, "1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TestEnv::adminExec("DELETE FROM app_admin.t_faults WHERE id <> 1");
        TestEnv::adminExec("UPDATE app_admin.t_faults SET v = 0");
        ServerGeneralLog log(folder() + QStringLiteral("/general-%1.log").arg(&k - cases));
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
        cMySQL c;
        ASSERT_TRUE(connectThrough(c, proxy));
        proxy.failNextReply(k.fault, 0);
        EXPECT_FALSE(c.query(QString::fromLatin1(k.sql), false));
        EXPECT_TRUE(c.outcomeLost());
        EXPECT_EQ(c.affected_rows(), -1);
        EXPECT_TRUE(c.isConnected());
        EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
        EXPECT_LE(received(log, k.sql), 1);
        EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) + SUM(v) FROM app_admin.t_faults"), k.after);

        // The next statement runs as usual on the new connection.
        RecordsetPtr rs = c.query(QStringLiteral("SELECT COUNT(*) FROM t_faults"), false);
        ASSERT_TRUE(rs);
        EXPECT_FALSE(c.outcomeLost());
    }
}


// Whether a reconnect shows its failure is decided per connect: a quiet reconnect inside a unit
// (its caller tells the operator) leaves the connection's later reconnects as loud as before.
TEST_F(LinkFaultTest, QuietReconnectLeavesLaterConnectFailuresShown)
{
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
    cMySQL c;
    ASSERT_TRUE(connectThrough(c, proxy));
    c.setShowsStops(false);
    proxy.failNextReply(Fault::Cut, 0);
    EXPECT_TRUE(c.query(QStringLiteral("SELECT 'quietly again'"), true));
    c.setShowsStops(true);
    EXPECT_EQ(proxy.connectionsTaken(), 2);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();

    // The server is gone for good: the next read's reconnect fails, and says so.
    proxy.setSilent(true);
    proxy.failNextReply(Fault::Cut, 0);
    dialogs.expect();
    EXPECT_FALSE(c.query(QStringLiteral("SELECT 'no server'"), false));
    ASSERT_EQ(dialogs.count(), 1) << "a later connect failure was silent";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Error 20\\d\\d ")).match(dialogs.last().text).hasMatch())
        << dialogs.last().text.toStdString();
}

// A read that ran out of time is sent again only when its first copy is known to be over. When
// the reconnect reaches another server (a failover behind the same address), the first copy is
// out of reach: the operator gets the read's error box, and the read went out once.
TEST_F(LinkFaultTest, TimedOutReadIsNotSentAgainWhileItsFirstCopyMayRun)
{
    const QString replica = qEnvironmentVariable("ACCT_SANDBOX_REPLICA_HOST");
    if (replica.isEmpty())
        GTEST_SKIP() << "needs the sandbox's replica as the other server";
    const QByteArray statement = "SELECT 'timed out once'";
    ServerGeneralLog log(folder() + "/general.log");
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
    cMySQL c;
    ASSERT_TRUE(connectThrough(c, proxy));
    proxy.failNextReply(Fault::Stall, 0);
    proxy.setServer(replica, TestEnv::sandboxPort());
    dialogs.expect();
    EXPECT_FALSE(c.query(QString::fromLatin1(statement), false));
    ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 2013 ")) << dialogs.last().text.toStdString();
    EXPECT_EQ(received(log, statement), 1);
    // The new connection serves the next read.
    dialogs.clear();
    EXPECT_TRUE(c.query(QStringLiteral("SELECT 'next'"), false));
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

} // namespace
