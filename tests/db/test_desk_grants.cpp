// The desk login (scripts/sql/desk-grants.sql, made by the sandbox with that file): what the
// program's statements need is granted, everything a stolen desk login could abuse is refused.
#include "TestEnv.h"

#include <QFile>
#include <QThread>

#include <mysql.h>

#include <thread>

namespace {

QString replicaHost()
{
    return qEnvironmentVariable("ACCT_SANDBOX_REPLICA_HOST");
}

TestEnv::Answer asDesk(const QString& sql, const QString& host = TestEnv::sandboxHost())
{
    return TestEnv::runAs(TestEnv::DeskUser, TestEnv::DeskPassword, host, sql);
}

// Server error numbers of a refusal.
constexpr unsigned DbAccessDenied = 1044;  // on a database
constexpr unsigned AccessDenied = 1045;    // the login itself
constexpr unsigned TableDenied = 1142;     // a command on a table
constexpr unsigned PrivilegeNeeded = 1227; // FILE, SUPER, CREATE USER and the like

class DeskGrantsTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        TestEnv::adminExec(QStringLiteral(
            "DELETE FROM app_admin.cs_admin_log WHERE user_id = 'ftest_grants' OR loghost = 'ftest_grants'"));
        TestEnv::adminExec(QStringLiteral("DELETE FROM app_admin.cs_change_token WHERE user_id = "
                                          "'ftest_grants' OR loghost = 'ftest_grants'"));
        TestEnv::adminExec(
            QStringLiteral("UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'kim01'"));
    }
};

TEST_F(DeskGrantsTest, RefusesWhatTheProgramNeverDoes)
{
    const QString before =
        TestEnv::adminScalar(QStringLiteral("SELECT COUNT(*) FROM app_admin.cs_admin_log"));
    const struct
    {
        const char* sql;
        unsigned error;
    } cases[] = {
        {"DELETE FROM app_admin.cs_admin_log", TableDenied},
        {"UPDATE app_admin.cs_admin_log SET bigo = 'forged'", TableDenied},
        // Accounts change only through the server's procedure, which writes the log row itself.
        {"UPDATE app_admin.app_priv SET app_active = 1 WHERE user_id = 'kim01'", TableDenied},
        {"UPDATE app_admin.app_priv SET app_active = 0", TableDenied},
        {"UPDATE app_admin.app_priv SET limitdate = '2099-12-31' WHERE user_id = 'kim01'", TableDenied},
        {"INSERT INTO app_admin.app_priv (app_id, user_id) VALUES (1, 'ftest_grants')", TableDenied},
        {"INSERT INTO app_admin.cs_admin_log (loghost, logip, user_id, logtype, bigo, app_id) "
         "VALUES ('CS-DESK01', '10.0.0.11', 'ftest_grants', 9, '차단', 1)",
         TableDenied},
        {"INSERT INTO app_admin.cs_change_token (token, user_id, app_id, new_value, outcome, writer, "
         "session_id, made_at) VALUES (REPEAT('a', 32), 'ftest_grants', 1, 0, 'changed', 'x', 1, NOW())",
         TableDenied},
        {"UPDATE app_admin.cs_change_token SET outcome = 'changed'", TableDenied},
        {"DELETE FROM app_admin.cs_change_token", TableDenied},
        {"CALL app_admin.cs_change_account('not a token', 'ftest_grants', 1, 0, 9, '차단', 'd', 'i')", 1644},
        // The binary log holds every login's password and the member rows.
        {"SHOW BINLOG EVENTS", PrivilegeNeeded},
        {"SHOW MASTER STATUS", PrivilegeNeeded},
        {"SHOW BINARY LOGS", PrivilegeNeeded},
        {"DROP TABLE app_admin.cs_admin_log", TableDenied},
        {"DROP DATABASE app_admin", DbAccessDenied},
        {"GRANT SELECT ON app_admin.app TO 'csdesk'@'%'", TableDenied},
        {"CREATE USER 'ftest_grants'@'%'", PrivilegeNeeded},
        {"SELECT User, Password FROM mysql.user", TableDenied},
        {"SELECT Mid, Mpassword FROM webhost.member", TableDenied},
        {"SELECT 1 INTO OUTFILE '/tmp/ftest_grants.txt'", PrivilegeNeeded},
        {"SET GLOBAL read_only = ON", PrivilegeNeeded},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        const TestEnv::Answer answer = asDesk(QString::fromUtf8(k.sql));
        EXPECT_EQ(answer.error, k.error) << answer.message.toStdString();
    }
    // A file of the server's machine reads as nothing without the FILE right.
    EXPECT_EQ(asDesk(QStringLiteral("SELECT LOAD_FILE('/etc/hostname')")).rows, QStringList{"NULL"});
    // Another login's session is out of sight and out of reach.
    const TestEnv::Answer seen =
        asDesk(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER <> 'csdesk'"));
    EXPECT_EQ(seen.rows, QStringList{"0"}) << seen.message.toStdString();
    EXPECT_EQ(TestEnv::adminScalar(QStringLiteral("SELECT COUNT(*) FROM app_admin.cs_admin_log")), before);
    // The refusals above are of a server that keeps a binary log, where its reading matters.
    if (qEnvironmentVariableIsEmpty("ACCT_SANDBOX_CLUSTER")) {
        EXPECT_EQ(TestEnv::adminScalar(QStringLiteral("SELECT @@log_bin")), "1");
    }
    // Without TLS the login does not get in at all.
    const TestEnv::Answer plain = TestEnv::runAs(TestEnv::DeskUser, TestEnv::DeskPassword,
                                                 TestEnv::sandboxHost(), QStringLiteral("SELECT 1"), false);
    EXPECT_EQ(plain.error, AccessDenied) << plain.message.toStdString();
    if (!replicaHost().isEmpty()) {
        const TestEnv::Answer stop = asDesk(QStringLiteral("STOP SLAVE"), replicaHost());
        EXPECT_EQ(stop.error, PrivilegeNeeded) << stop.message.toStdString();
    }
}

// Every kind of statement the program sends on the account servers, as the desk login.
TEST_F(DeskGrantsTest, GrantsWhatTheProgramSends)
{
    const char* const statements[] = {
        "SELECT a.app_id, a.app_name, u.user_id, u.user_name, p.limitdate, p.app_active, p.bigo, p.bigo2 "
        "FROM app_admin.app a, app_admin.app_user u, app_admin.app_priv p "
        "WHERE a.app_id = p.app_id AND u.user_id = p.user_id",
        // A block of an account that does not exist: the procedure answers, and changes nothing.
        "CALL app_admin.cs_change_account(MD5(RAND()), 'ftest_grants', 1, 0, 9, '차단', 'desk', '10.0.0.1')",
        "SELECT outcome, last_loghost, last_logip, last_logtime FROM app_admin.cs_change_token "
        "WHERE token = REPEAT('0', 32)",
        "SELECT * FROM app_admin.cs_admin_log WHERE user_id = 'ftest_grants'",
        "SHOW COLUMNS FROM app_admin.cs_admin_log",
        "SELECT @@gtid_binlog_pos",
        "SELECT @@server_id, HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()",
        "SHOW GLOBAL STATUS LIKE 'Uptime'",
        "SHOW VARIABLES LIKE 'version'",
        // On a cluster: the node's state, and the engines of the account tables.
        "SHOW VARIABLES LIKE 'wsrep_on'",
        "SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'",
        "SHOW GLOBAL STATUS LIKE 'wsrep_ready'",
        "SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'app_admin' "
        "AND TABLE_NAME IN ('app', 'app_user', 'app_priv', 'cs_admin_log') AND ENGINE <> 'InnoDB'",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const TestEnv::Answer answer = asDesk(QString::fromUtf8(sql));
        EXPECT_EQ(answer.error, 0u) << answer.message.toStdString();
    }
    if (!replicaHost().isEmpty()) {
        for (const char* sql :
             {"SHOW GLOBAL STATUS LIKE 'Slave_running'", "SELECT MASTER_GTID_WAIT('0-1-1', 1)",
              "SELECT COUNT(*) FROM app_admin.app_priv"}) {
            SCOPED_TRACE(sql);
            const TestEnv::Answer answer = asDesk(QString::fromUtf8(sql), replicaHost());
            EXPECT_EQ(answer.error, 0u) << answer.message.toStdString();
        }
    }
}

// A desk login holding an account's row (FOR UPDATE, here for 8 s) holds another desk's block for
// the procedure's short lock wait only: that block fails with 1205 while the row is still held.
TEST_F(DeskGrantsTest, RowsHeldForUpdateHoldOtherDesksBriefly)
{
    // A cluster's nodes lock their own rows only: the conflict ends at the commit instead.
    if (!qEnvironmentVariableIsEmpty("ACCT_SANDBOX_CLUSTER"))
        GTEST_SKIP() << "row locks of one node";
    // Tables without row locks (MyISAM) hold a writer for as long as a reader's statement runs.
    if (TestEnv::adminScalar(
            QStringLiteral("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                           "'app_admin' AND TABLE_NAME = 'app_priv'")) != "InnoDB")
        GTEST_SKIP() << "no row locks";
    // A session of the desk login that holds the row in a transaction of its own.
    MYSQL* holding = mysql_init(nullptr);
    const QByteArray ca = QFile::encodeName(TestEnv::sandboxTlsFile(QStringLiteral("ca.pem")));
    mysql_optionsv(holding, MYSQL_OPT_SSL_CA, ca.constData());
    ASSERT_TRUE(mysql_real_connect(holding, TestEnv::sandboxHost().toUtf8().constData(), TestEnv::DeskUser,
                                   TestEnv::DeskPassword, nullptr,
                                   static_cast<unsigned>(TestEnv::sandboxPort()), nullptr, 0))
        << mysql_error(holding);
    ASSERT_EQ(mysql_query(holding, "START TRANSACTION"), 0) << mysql_error(holding);
    std::thread holder([holding] {
        mysql_query(holding, "SELECT app_active, SLEEP(8) FROM app_admin.app_priv WHERE user_id = 'kim01' "
                             "AND app_id = 1 FOR UPDATE");
        if (MYSQL_RES* res = mysql_store_result(holding))
            mysql_free_result(res);
        mysql_close(holding);
    });
    QThread::msleep(1000);
    const TestEnv::Answer blocked =
        asDesk(QStringLiteral("CALL app_admin.cs_change_account(MD5(RAND()), 'kim01', 1, 0, 9, '차단', "
                              "'ftest_grants', '10.0.0.1')"));
    holder.join();
    EXPECT_EQ(blocked.error, 1205u) << blocked.message.toStdString();
    EXPECT_EQ(TestEnv::adminScalar(QStringLiteral(
                  "SELECT app_active FROM app_admin.app_priv WHERE user_id = 'kim01' AND app_id = 1")),
              "1");
}

// The desks share one login, whose connections are limited below the server's: a stolen desk
// login cannot take the connections the administrators need.
TEST_F(DeskGrantsTest, DeskLoginHoldsFewerConnectionsThanTheServer)
{
    const int limit = TestEnv::adminScalar(
                          QStringLiteral("SELECT max_user_connections FROM mysql.user WHERE User = 'csdesk'"))
                          .toInt();
    EXPECT_GT(limit, 0);
    EXPECT_LT(limit, TestEnv::adminScalar(QStringLiteral("SELECT @@max_connections")).toInt());
}

// The desks' member login of scripts/sql/member-check.sql: the check function and nothing else.
TEST_F(DeskGrantsTest, MemberLoginMayOnlyAskTheCheckFunction)
{
    const auto asMember = [](const char* sql) {
        return TestEnv::runAs("csdesk_member", TestEnv::DeskPassword, TestEnv::sandboxHost(),
                              QString::fromUtf8(sql));
    };
    const struct
    {
        const char* sql;
        unsigned error;
        QStringList rows;
    } cases[] = {
        {"SELECT member_check.desk_member_name('tovan', 'tovan-demo')", 0, {"토반 상사"}},
        {"SELECT member_check.desk_member_name('tovan', 'wrong')", 0, {"NULL"}},
        {"SELECT member_check.desk_member_name('webonly', 'pw')", 0, {"NULL"}},
        {"SELECT Mid, Mpassword FROM webhost.member", TableDenied, {}},
        {"SELECT Mid FROM member_check.desk_ids", TableDenied, {}},
        {"SELECT * FROM app_admin.app_priv", TableDenied, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        const TestEnv::Answer answer = asMember(k.sql);
        EXPECT_EQ(answer.error, k.error) << answer.message.toStdString();
        EXPECT_EQ(answer.rows, k.rows);
    }
}

} // namespace

// The administrator's files keep an account's lookups on their indexes, so that a block and a
// history cost the same with a year of rows as with none: each parameter the block's procedure
// compares with an indexed column has that column's character set (a parameter of another one makes
// the server convert every row of the column and read the whole table), and the log has its
// account index, which the history's statement uses.
TEST_F(DeskGrantsTest, AccountLookupsUseTheirIndexes)
{
    const struct
    {
        const char* parameter;
        const char* table;
        const char* column;
    } compared[] = {
        {"p_token", "cs_change_token", "token"},
        {"p_user_id", "cs_change_token", "user_id"},
        {"p_user_id", "app_priv", "user_id"},
    };
    for (const auto& c : compared) {
        const QString parameter = TestEnv::adminScalar(
            QStringLiteral(
                "SELECT CHARACTER_SET_NAME FROM information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = "
                "'app_admin' AND SPECIFIC_NAME = 'cs_change_account' AND PARAMETER_NAME = '%1'")
                .arg(QLatin1String(c.parameter)));
        const QString column = TestEnv::adminScalar(
            QStringLiteral("SELECT CHARACTER_SET_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                           "'app_admin' AND TABLE_NAME = '%1' AND COLUMN_NAME = '%2'")
                .arg(QLatin1String(c.table), QLatin1String(c.column)));
        EXPECT_FALSE(column.isEmpty()) << c.table << "." << c.column;
        EXPECT_EQ(parameter, column) << c.parameter << " against " << c.table << "." << c.column;
    }

    EXPECT_EQ(
        TestEnv::adminRows(QStringLiteral(
            "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = 'app_admin' AND "
            "TABLE_NAME = 'cs_admin_log' AND INDEX_NAME = 'account' ORDER BY SEQ_IN_INDEX")),
        QStringList({"user_id", "app_id", "logtime", "id"}));
    const TestEnv::Answer plan = asDesk(
        QStringLiteral("EXPLAIN SELECT * FROM app_admin.cs_admin_log WHERE user_id = 'kim01' AND app_id = 1 "
                       "ORDER BY `logtime` DESC, `id` DESC"));
    ASSERT_EQ(plan.error, 0u) << plan.message.toStdString();
    ASSERT_EQ(plan.rows.size(), 1);
    // id select_type table type possible_keys key ...
    EXPECT_EQ(plan.rows[0].split(QLatin1Char('\t')).value(5), QStringLiteral("account"))
        << plan.rows[0].toStdString();
    EXPECT_FALSE(plan.rows[0].contains(QLatin1String("filesort"))) << plan.rows[0].toStdString();
}
