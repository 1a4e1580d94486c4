#include "db/cMySQL.h"

#include "FaultProxy.h"
#include "RecordingDialogs.h"
#include "SandboxTls.h"
#include "ServerGeneralLog.h"
#include "TestEnv.h"
#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"
#include "util/AppTitle.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTest>

#include <mysql.h>

#include <atomic>
#include <thread>

using Dialogs::Answer;

namespace {

class CMySQLTest : public TempProgramFolder
{
  protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        AppTitle = QStringLiteral("테스트 제목");
    }
    void TearDown() override
    {
        SandboxTls::use();
        TempProgramFolder::TearDown();
    }

    // The desk login, as the program connects.
    bool connectDesk(cMySQL& c, const QString& charset = QString(), bool noErrMsg = false)
    {
        return c.real_connect(TestEnv::sandboxHost(), TestEnv::DeskUser, TestEnv::DeskPassword,
                              QStringLiteral("app_admin"), TestEnv::sandboxPort(), QString(), 0, noErrMsg,
                              charset);
    }
    // The administrative login, for the tests of calls the program never makes (tables and
    // databases of their own).
    bool connectRoot(cMySQL& c, const QString& charset = QString(), bool noErrMsg = false)
    {
        return c.real_connect(TestEnv::sandboxHost(), QStringLiteral("root"), TestEnv::RootPassword,
                              QStringLiteral("app_admin"), TestEnv::sandboxPort(), QString(), 0, noErrMsg,
                              charset);
    }

    QString lpid(const QString& section, const QString& user)
    {
        return GetPrivateProfileString(section, user, QStringLiteral("<none>"), 100,
                                       ProgramFolder::join(folder(), QStringLiteral("config.ini")));
    }

    RecordingDialogs dialogs;
};

TEST_F(CMySQLTest, ConnectRecordsThreadIdAndShiftsThePreviousOne)
{
    cMySQL first;
    ASSERT_TRUE(connectDesk(first));
    const QString firstId = QString::number(first.thread_id());
    EXPECT_EQ(lpid("LPID", "csdesk"), firstId);
    EXPECT_EQ(lpid("LPID2", "csdesk"), QString());

    cMySQL second;
    ASSERT_TRUE(connectDesk(second));
    EXPECT_EQ(lpid("LPID", "csdesk"), QString::number(second.thread_id()));
    EXPECT_EQ(lpid("LPID2", "csdesk"), firstId);
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(CMySQLTest, EmptySettingsKeepTheStoredOnesAndPort3306KeepsTheStoredPort)
{
    cMySQL c;
    c.setHost(TestEnv::sandboxHost());
    c.setUser(TestEnv::DeskUser);
    c.setPassword(TestEnv::DeskPassword);
    c.setDb(QStringLiteral("app_admin"));
    c.setPort(4321);
    ASSERT_TRUE(c.real_connect({}, {}, {}, {}, 3306, {}, 0, false, {}));
    EXPECT_EQ(c.port(), 4321);
    EXPECT_EQ(c.user(), "csdesk");
    auto rs = c.query(QStringLiteral("SELECT DATABASE()"), false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(0), "app_admin");
}

TEST_F(CMySQLTest, ClosedPortGivesTheFourSentenceMessage)
{
    cMySQL c;
    dialogs.expect();
    EXPECT_FALSE(c.real_connect(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QStringLiteral("x"),
                                QString(), 1, QString(), 0, false, QString()));
    ASSERT_EQ(dialogs.count(), 1);
    const auto& box = dialogs.last();
    EXPECT_EQ(box.caption, AppTitle);
    EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
    EXPECT_TRUE(box.text.startsWith("Error 2003 ")) << box.text.toStdString();
    const QString tail = QStringLiteral(
        "\r\n\r\n데이터베이스 서버에 접속할 수 없습니다.\r\n\r\n인터넷이 연결되어 있는지 확인 해 "
        "주세요.\r\n\r\n"
        "인터넷이 연결되어 있다면 방화벽이나 각종 스파이웨어 차단 프로그램이 가동중인지 확인해 주세요.\r\n"
        "관련 프로그램이 데이터베이스 접속을 방해하는 경우 일 수도 있습니다.");
    EXPECT_TRUE(box.text.endsWith(tail)) << box.text.toStdString();
    EXPECT_FALSE(c.isConnected());
    EXPECT_EQ(lpid("LPID", "root"), "<none>");
}

TEST_F(CMySQLTest, OtherConnectErrorsGiveOneSentenceAndNoErrMsgIsSilent)
{
    cMySQL c;
    dialogs.expect();
    EXPECT_FALSE(c.real_connect(TestEnv::sandboxHost(), TestEnv::DeskUser, QStringLiteral("wrong"), QString(),
                                TestEnv::sandboxPort(), QString(), 0, false, QString()));
    ASSERT_EQ(dialogs.count(), 1);
    const QString text = dialogs.last().text;
    EXPECT_TRUE(text.startsWith("Error 1045 Access denied")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\n\r\n데이터베이스 서버에 접속할 수 없습니다.")) << text.toStdString();

    EXPECT_FALSE(c.real_connect({}, {}, {}, {}, 3306, {}, 0, true, {}));
    EXPECT_EQ(dialogs.count(), 1);

    // The same object connects once the settings are right.
    EXPECT_TRUE(c.real_connect({}, {}, TestEnv::DeskPassword, {}, TestEnv::sandboxPort(), {}, 0, false, {}));
}

TEST_F(CMySQLTest, DuplicateColumnNamesAreQualifiedWithTheirTable)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    struct Case
    {
        const char* sql;
        QStringList names;
    } cases[] = {
        {"SELECT a.user_id, b.user_id FROM app_user a, app_user b LIMIT 1", {"a.user_id", "b.user_id"}},
        {"SELECT a.app_id x, b.app_id x, c.app_id x FROM app a, app b, app c LIMIT 1", {"a.x", "b.x", "x"}},
        {"SELECT a.app_id, a.app_id FROM app a LIMIT 1", {"a.app_id", "a.app_id"}},
        {"SELECT 1 AS x, 2 AS x", {".x", ".x"}},
        {"SELECT a.app_id, u.user_id, a.app_name FROM app a, app_user u LIMIT 1",
         {"app_id", "user_id", "app_name"}},
    };
    for (const Case& k : cases) {
        auto rs = c.query(QString::fromUtf8(k.sql), false);
        ASSERT_TRUE(rs) << k.sql;
        QStringList names;
        for (int i = 0; i < rs->FieldCount(); ++i)
            names << rs->FieldName(i);
        EXPECT_EQ(names, k.names) << k.sql;
    }
}

TEST_F(CMySQLTest, ValuesArriveAsTextWithoutTrailingBlanks)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    auto rs = c.query(QStringLiteral("SELECT NULL AS n, '' AS e, '  ab  ' AS t, '   ' AS b, 42 AS num, "
                                     "CONCAT('a', CHAR(0), 'b') AS z"),
                      false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value("n"), "");
    EXPECT_EQ(rs->Value("e"), "");
    EXPECT_EQ(rs->Value("t"), "  ab");
    EXPECT_EQ(rs->Value("b"), "");
    EXPECT_EQ(rs->Value("num"), "42");
    EXPECT_EQ(rs->Value("z"), "a");
    EXPECT_EQ(rs->Value(2), rs->Value("t"));
}

// A prepared statement's values reach the server as they are, in the session's character set,
// with nothing in them read as SQL; its rows come back as a query's do.
TEST_F(CMySQLTest, PreparedStatementTakesItsValuesAsTheyAreAndAnswersAsAQuery)
{
    // Each value, and what a recordset gives back of it (without its trailing blanks, as from any query).
    const struct
    {
        QString value, read;
    } values[] = {{"it's", "it's"},
                  {"c:\\pw", "c:\\pw"},
                  {"' OR '1'='1", "' OR '1'='1"},
                  {"\\' OR 1=1 -- ", "\\' OR 1=1 --"},
                  {"비밀번호", "비밀번호"},
                  {"", ""},
                  {"  blank  ", "  blank"}};
    const cMySQL::Concealed concealed{QStringLiteral("shown"), {}};
    for (const QString& charset : {QString(), QStringLiteral("euckr")}) {
        SCOPED_TRACE(charset.toStdString());
        cMySQL c;
        ASSERT_TRUE(connectDesk(c, charset));
        for (const auto& [value, read] : values) {
            SCOPED_TRACE(value.toStdString());
            const auto rs =
                c.queryPrepared(QStringLiteral("SELECT ? AS v, CHAR_LENGTH(?) AS n, NULL AS z, 42 AS num"),
                                {value, value}, false, concealed);
            ASSERT_TRUE(rs);
            ASSERT_FALSE(rs->Eof());
            EXPECT_EQ(rs->Value("v"), read);
            // The server had every character.
            EXPECT_EQ(rs->Value("n"), QString::number(value.size()));
            EXPECT_EQ(rs->Value("z"), "");
            EXPECT_EQ(rs->Value("num"), "42");
            rs->MoveNext();
            EXPECT_TRUE(rs->Eof());
        }
    }
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

// A compound statement answers with the rows of its first SELECT; what follows them is read to its
// end, and the connection goes on.
TEST_F(CMySQLTest, PreparedCompoundStatementAnswersWithItsFirstRows)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    const QString sql =
        QStringLiteral("BEGIN NOT ATOMIC DECLARE v VARCHAR(20) CHARACTER SET utf8mb4; SET v = ?; "
                       "SELECT v FROM DUAL UNION ALL SELECT 'two'; SELECT 'other'; END");
    const auto rs = c.queryPrepared(sql, {QStringLiteral("하나")}, false, {sql, {}});
    ASSERT_TRUE(rs);
    QStringList rows;
    for (; !rs->Eof(); rs->MoveNext())
        rows << rs->Value("v");
    EXPECT_EQ(rows, (QStringList{"하나", "two"}));
    const auto next = c.query(QStringLiteral("SELECT 1"), false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Value(0), "1");
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

// A failure shows the box of a query with the text the caller gives for the statement and the
// secrets masked, unless silent.
TEST_F(CMySQLTest, PreparedStatementFailureShowsTheQueryBoxUnlessSilent)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    const struct
    {
        const char* what;
        QString sql;
        QStringList values;
        QString box;
    } cases[] = {
        {"not a statement", "SELEC ?", {"secret-1"}, "Error 1064 (You have an error in your SQL syntax"},
        {"a value too few", "SELECT ?, ?", {"secret-1"}, "Error 2034 (Invalid parameter number"},
        {"the server refuses it",
         "SELECT * FROM webhost.member WHERE Mpassword = ?",
         {"secret-1"},
         "Error 1142 (SELECT command denied"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        dialogs.clear();
        dialogs.expect();
        EXPECT_FALSE(c.queryPrepared(k.sql, k.values, false, {QStringLiteral("the statement"), k.values}));
        ASSERT_EQ(dialogs.count(), 1);
        const QString text = dialogs.last().text;
        EXPECT_TRUE(text.startsWith(k.box)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(") in procedure query of Module cMySQL\r\n\r\nthe statement"))
            << text.toStdString();
        EXPECT_FALSE(text.contains("secret-1")) << text.toStdString();
        EXPECT_EQ(c.lastFailure().number, QStringView(k.box).mid(6, 4).toInt());

        EXPECT_FALSE(c.queryPrepared(k.sql, k.values, true, {k.sql, k.values}));
        EXPECT_EQ(dialogs.count(), 1);
    }
    // The connection goes on after each.
    const auto rs = c.query(QStringLiteral("SELECT 1"), false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(0), "1");
}

TEST_F(CMySQLTest, RecordsetsArePositionedOnTheirFirstRow)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    auto none = c.query(QStringLiteral("SELECT app_id, app_name FROM app WHERE app_id < 0"), false);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->FieldCount(), 2);
    EXPECT_EQ(none->RecordCount(), 0);
    EXPECT_TRUE(none->Eof());

    auto one = c.query(QStringLiteral("SELECT app_id FROM app WHERE app_id = 12"), false);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->RecordCount(), 1);
    EXPECT_EQ(one->Value(0), "12");

    auto several = c.query(QStringLiteral("SELECT app_id FROM app ORDER BY app_id"), false);
    ASSERT_TRUE(several);
    EXPECT_EQ(several->RecordCount(), 4);
    EXPECT_EQ(c.affected_rows(), 4);
    QStringList ids;
    for (; !several->Eof(); several->MoveNext())
        ids << several->Value(0);
    EXPECT_EQ(ids, QStringList({"1", "2", "12", "40000"}));
    EXPECT_EQ(c.num_rows(), 4);
    EXPECT_EQ(c.num_fields(), 1);

    // The recordset outlives the library result.
    c.setDoMemFree(true);
    c.free_result();
    EXPECT_EQ(several->RecordCount(), 4);
    EXPECT_EQ(c.num_rows(), 0);
}

// A recordset reads the rows the library stored: it keeps them after free_result, after a
// newer statement replaced the connection's result, and after the connection is gone.
TEST_F(CMySQLTest, RecordsetsKeepTheirRowsAfterTheirResultWasReleased)
{
    RecordsetPtr apps, names;
    {
        cMySQL c;
        ASSERT_TRUE(connectDesk(c));
        c.setDoMemFree(true);
        apps = c.query(QStringLiteral("SELECT app_id, app_name FROM app ORDER BY app_id"), false);
        ASSERT_TRUE(apps);
        c.free_result();
        EXPECT_EQ(c.num_rows(), 0);
        EXPECT_TRUE(c.eof());
        names =
            c.query(QStringLiteral("SELECT app_name, '' AS e, NULL AS n FROM app WHERE app_id = 12"), false);
        ASSERT_TRUE(names);
        EXPECT_EQ(c.num_rows(), 1);
        c.setDoMemFree(false);
        c.free_result(); // keeps the stored result, as before
        EXPECT_EQ(c.num_rows(), 1);
        auto replaced = c.query(QStringLiteral("SELECT 1"), false);
        ASSERT_TRUE(replaced);
    }
    QStringList ids;
    for (int pass = 0; pass < 2; ++pass) {
        ids.clear();
        for (apps->MoveFirst(); !apps->Eof(); apps->MoveNext())
            ids << apps->Value(0) + QLatin1Char(' ') + apps->Value("app_name");
    }
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(ids[2], "12 Banking");
    EXPECT_EQ(names->RecordCount(), 1);
    EXPECT_EQ(names->Value(0), "Banking");
    EXPECT_EQ(names->Value("e"), "");
    EXPECT_EQ(names->Value("n"), "");
    apps->Close();
    EXPECT_TRUE(apps->Eof());
}

// The rows of a read, each row's values joined, as a stored read gives them, or as one handed
// over while they arrive gives them: then also the batches, which must follow on each other.
struct ReadRows
{
    QStringList rows;
    int count = 0;
    int batches = 0;
};

QString joined(const Recordset& rs)
{
    QStringList values;
    for (int i = 0; i < rs.FieldCount(); ++i)
        values << rs.FieldName(i) + QLatin1Char('=') + rs.Value(i);
    return values.join(QLatin1Char('|'));
}

ReadRows storedRows(cMySQL& c, const QString& sql)
{
    ReadRows read;
    const RecordsetPtr rs = c.query(sql, false);
    read.count = rs ? c.affected_rows() : -1;
    for (; rs && !rs->Eof(); rs->MoveNext())
        read.rows << joined(*rs);
    return read;
}

ReadRows handedRows(cMySQL& c, const QString& sql)
{
    ReadRows read;
    read.count = c.queryRows(sql, false, [&](Recordset& rs, int first) {
        EXPECT_EQ(first, read.rows.size()) << "a batch that does not follow on";
        ++read.batches;
        for (; !rs.Eof(); rs.MoveNext())
            read.rows << joined(rs);
    });
    return read;
}

// Rows handed over while they arrive are the rows of a stored read, value for value: NULLs,
// trailing blanks, Korean text, a value larger than a batch, and names that two columns share.
// A read without rows hands none; a refused read answers -1 with its box.
TEST_F(CMySQLTest, RowsHandedWhileTheyArriveAreTheStoredRows)
{
    cMySQL c;
    ASSERT_TRUE(connectRoot(c, QStringLiteral("utf8mb4")));
    const QString sql =
        QStringLiteral("SELECT seq, IF(seq % 7 = 0, NULL, CONCAT('상사 ', seq, '  ')) AS name,"
                       " IF(seq = 1234, REPEAT('가', 40000), '') AS memo, a.app_id, b.app_id"
                       " FROM seq_1_to_30000 JOIN app a ON a.app_id = 12 JOIN app b ON b.app_id = 1");
    const ReadRows stored = storedRows(c, sql);
    const ReadRows handed = handedRows(c, sql);
    ASSERT_EQ(stored.count, 30000);
    EXPECT_EQ(handed.count, 30000);
    EXPECT_GT(handed.batches, 10);
    EXPECT_EQ(handed.rows, stored.rows);
    EXPECT_EQ(c.affected_rows(), 30000);
    EXPECT_EQ(handed.rows.value(6), "seq=7|name=|memo=|a.app_id=12|b.app_id=1");
    EXPECT_TRUE(handed.rows.value(1233).contains(QString(40000, QChar(0xac00))));

    const ReadRows none = handedRows(c, QStringLiteral("SELECT app_id FROM app WHERE app_id < 0"));
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.batches, 0);
    EXPECT_EQ(handedRows(c, QStringLiteral("DO 1")).count, 0);
    EXPECT_EQ(dialogs.count(), 0);

    dialogs.expect();
    EXPECT_EQ(handedRows(c, QStringLiteral("SELECT * FROM no_such_table")).count, -1);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 1146 (")) << dialogs.last().text.toStdString();
}

// With the call on a thread of its own, the caller takes the rows while the rest are still on
// their way: of a read whose server pauses halfway, the first half is taken before the read ends.
TEST_F(CMySQLTest, RowsAreTakenWhileTheReadStillRuns)
{
    std::atomic<bool> running{false};
    cMySQL::SetCallRunner([&](const std::function<void()>& call, const std::function<void()>&) {
        QEventLoop loop;
        running = true;
        std::thread worker([&] {
            call();
            running = false;
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        return false;
    });
    struct Reset
    {
        ~Reset() { cMySQL::SetCallRunner({}); }
    } reset;
    cMySQL c;
    ASSERT_TRUE(connectRoot(c));
    int whileRunning = 0, total = 0;
    const int n = c.queryRows(
        QStringLiteral("SELECT seq, REPEAT('x', 100), IF(seq = 20000, SLEEP(1), 0) FROM seq_1_to_40000"),
        false, [&](Recordset& rs, int) {
            whileRunning += running ? rs.RecordCount() : 0;
            total += rs.RecordCount();
        });
    EXPECT_EQ(n, 40000);
    EXPECT_EQ(total, 40000);
    EXPECT_GT(whileRunning, 10000);
}

TEST_F(CMySQLTest, StatementsWithoutRowsReturnNoneAndCountTheirRows)
{
    cMySQL c;
    ASSERT_TRUE(connectRoot(c));
    ASSERT_TRUE(TestEnv::adminExec("DROP TABLE IF EXISTS app_admin.t_count"));
    ASSERT_TRUE(TestEnv::adminExec("CREATE TABLE app_admin.t_count (v INT)"));
    EXPECT_FALSE(c.query(QStringLiteral("INSERT INTO t_count VALUES (1), (2), (3)"), false));
    EXPECT_EQ(c.affected_rows(), 3);
    EXPECT_FALSE(c.query(QStringLiteral("UPDATE t_count SET v = v + 1"), false));
    EXPECT_EQ(c.affected_rows(), 3);
    EXPECT_EQ(dialogs.count(), 0);
    TestEnv::adminExec("DROP TABLE app_admin.t_count");
}

TEST_F(CMySQLTest, SyntaxErrorShowsTheQueryBoxUnlessSilent)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    const QString sql = QStringLiteral("SELEC 1");
    dialogs.expect();
    EXPECT_FALSE(c.query(sql, false));
    ASSERT_EQ(dialogs.count(), 1);
    const QString text = dialogs.last().text;
    EXPECT_TRUE(text.startsWith("Error 1064 (You have an error in your SQL syntax")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(") in procedure query of Module cMySQL\r\n\r\nSELEC 1")) << text.toStdString();
    EXPECT_EQ(dialogs.last().caption, AppTitle);
    EXPECT_EQ(c.affected_rows(), -1);

    EXPECT_FALSE(c.query(sql, true));
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(c.affected_rows(), -1);
}

TEST_F(CMySQLTest, KilledConnectionIsReopenedOnceAndTheStatementResent)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    const int oldId = c.thread_id();
    ASSERT_TRUE(TestEnv::adminExec(QStringLiteral("KILL %1").arg(oldId)));

    auto rs = c.query(QStringLiteral("SELECT app_name FROM app WHERE app_id = 12"), false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(0), "Banking");
    EXPECT_EQ(dialogs.count(), 0);
    const int newId = c.thread_id();
    EXPECT_NE(newId, oldId);
    EXPECT_EQ(lpid("LPID", "csdesk"), QString::number(newId));
    EXPECT_EQ(lpid("LPID2", "csdesk"), QString::number(oldId));
    EXPECT_EQ(
        TestEnv::adminScalar(
            QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(oldId)),
        "0");
}

TEST_F(CMySQLTest, FailedReconnectShowsOnlyTheConnectBox)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    c.setPassword(QStringLiteral("no longer valid"));
    ASSERT_TRUE(TestEnv::adminExec(QStringLiteral("KILL %1").arg(c.thread_id())));
    dialogs.expect();
    EXPECT_FALSE(c.query(QStringLiteral("SELECT 1"), false));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 1045 ")) << dialogs.last().text.toStdString();
    EXPECT_FALSE(c.isConnected());
    EXPECT_EQ(c.affected_rows(), -1);
}

// A server that accepts connections and signs in, but loses every statement.
TEST_F(CMySQLTest, ServerThatDropsEveryStatementEndsInOneBox)
{
    struct Case
    {
        const char* name;
        const char* charset;
        bool dropFromTheStart; // the connect's own character-set step is dropped
    };
    const Case cases[] = {
        {"connect whose character-set step is lost", "euckr", true},
        {"statement, then a reconnect whose character-set step is lost", "euckr", false},
        {"statement, then a reconnect without character-set step", "", false},
    };
    const QRegularExpression lost(QStringLiteral("^Error (2006|2013) "));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SandboxTls::off(); // the proxy reads the statements
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
        ASSERT_NE(proxy.port(), 0);
        proxy.setDropStatements(k.dropFromTheStart);
        dialogs.answerAllWithDefault();
        cMySQL c;
        const bool connected = c.real_connect(
            QStringLiteral("127.0.0.1"), TestEnv::PlainDeskUser, TestEnv::DeskPassword,
            QStringLiteral("app_admin"), proxy.port(), QString(), 0, false, QString::fromLatin1(k.charset));
        if (k.dropFromTheStart) {
            EXPECT_FALSE(connected);
        } else {
            ASSERT_TRUE(connected);
            ASSERT_EQ(dialogs.count(), 0);
            proxy.setDropStatements(true);
            EXPECT_FALSE(c.query(QStringLiteral("SELECT 1"), false));
        }
        ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n---\n").toStdString();
        EXPECT_TRUE(lost.match(dialogs.last().text).hasMatch()) << dialogs.last().text.toStdString();
        EXPECT_EQ(c.affected_rows(), -1);
        // The connect's own statements (at most five: version, character set, "set names", the
        // session's mark, the cluster question), the statement, and the reconnect's first one:
        // nothing is tried again and again.
        EXPECT_LE(proxy.statementsSeen(), 7);
        dialogs.clear();
    }
}

namespace {

QString uptime()
{
    return TestEnv::adminScalar(QStringLiteral(
        "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME'"));
}

// Another desk's session that must have been left alone goes on answering.
void expectStillAnswers(MYSQL* session)
{
    EXPECT_EQ(mysql_query(session, "SELECT 1"), 0) << mysql_error(session);
    if (MYSQL_RES* r = mysql_store_result(session))
        mysql_free_result(r);
}

bool sessionExists(int id)
{
    return TestEnv::adminScalar(
               QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id)) ==
           QLatin1String("1");
}

} // namespace

// The client lost its link but its session lives on in the same server: the reconnect ends it.
TEST_F(CMySQLTest, ReconnectEndsOurOwnLingeringSession)
{
    // The server must have run for longer than the connection is idle, in whole seconds.
    QTRY_VERIFY_WITH_TIMEOUT(uptime().toInt() >= 2, 5000);
    SandboxTls::off(); // the proxy reads the statements
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
    cMySQL c;
    ASSERT_TRUE(c.real_connect(QStringLiteral("127.0.0.1"), TestEnv::PlainDeskUser, TestEnv::DeskPassword,
                               QStringLiteral("app_admin"), proxy.port(), QString(), 0, false,
                               QStringLiteral("euckr")));
    const int oldId = c.thread_id();
    proxy.abandonClients();
    ASSERT_TRUE(sessionExists(oldId));

    auto rs = c.query(QStringLiteral("SELECT app_name FROM app WHERE app_id = 12"), false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(0), "Banking");
    EXPECT_NE(c.thread_id(), oldId);
    QTRY_VERIFY_WITH_TIMEOUT(!sessionExists(oldId), 5000);
    EXPECT_EQ(dialogs.count(), 0);
}

// After a server restart the old thread id may belong to anybody, here even to the same
// user from the same address: the reconnect must leave it alone.
TEST_F(CMySQLTest, ReconnectAfterAServerRestartKillsNoForeignSession)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c, QStringLiteral("euckr")));
    const int oldId = c.thread_id();
    ASSERT_TRUE(TestEnv::restartSandbox());

    // Take the old id with a connection of our own login, as another desk would.
    MYSQL* holder = nullptr;
    for (int i = 0; i < 5000 && !holder; ++i) {
        MYSQL* m = mysql_init(nullptr);
        if (!mysql_real_connect(m, TestEnv::sandboxHost().toUtf8().constData(), "root", TestEnv::RootPassword,
                                nullptr, static_cast<unsigned>(TestEnv::sandboxPort()), nullptr, 0)) {
            mysql_close(m);
            FAIL() << "connect failed";
        }
        const int id = static_cast<int>(mysql_thread_id(m));
        if (id == oldId)
            holder = m;
        else
            mysql_close(m);
        ASSERT_LE(id, oldId) << "the restarted server never handed out the old id";
    }
    ASSERT_TRUE(holder);
    ServerGeneralLog log(folder() + QStringLiteral("/general.log"));

    auto rs = c.query(QStringLiteral("SELECT app_name FROM app WHERE app_id = 12"), false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(0), "Banking");
    EXPECT_EQ(dialogs.count(), 0);
    expectStillAnswers(holder);
    EXPECT_TRUE(sessionExists(oldId));
    for (const ServerGeneralLog::Entry& e : log.entries())
        EXPECT_FALSE(e.argument.toUpper().startsWith("KILL")) << e.argument.toStdString();
    mysql_close(holder);
}

// Every desk signs in as the same user, and desks behind one router share an address. After a
// failover the server behind the program's address is another one, on which our old id is
// another desk's session of that same user from that same address: it is left alone.
TEST_F(CMySQLTest, ReconnectAfterAFailoverKillsNoForeignSessionOfTheSameLoginAndAddress)
{
    const QString replica = qEnvironmentVariable("ACCT_SANDBOX_REPLICA_HOST");
    if (replica.isEmpty())
        GTEST_SKIP() << "no sandbox replica (ACCT_SANDBOX_REPLICA_HOST)";
    const auto connectReplica = [&replica] {
        MYSQL* m = mysql_init(nullptr);
        if (!mysql_real_connect(m, replica.toUtf8().constData(), "root", TestEnv::RootPassword, nullptr,
                                static_cast<unsigned>(TestEnv::sandboxPort()), nullptr, 0)) {
            ADD_FAILURE() << "replica connect failed: " << mysql_error(m);
            mysql_close(m);
            return static_cast<MYSQL*>(nullptr);
        }
        return m;
    };

    SandboxTls::off(); // the proxy reads the statements
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
    cMySQL c;
    const auto open = [&] {
        return c.real_connect(QStringLiteral("127.0.0.1"), TestEnv::PlainDeskUser, TestEnv::DeskPassword,
                              QStringLiteral("app_admin"), proxy.port(), QString(), 0, false,
                              QStringLiteral("euckr"));
    };
    ASSERT_TRUE(open());
    // Another desk on the replica takes our id: ids are handed out in order on each server, so
    // whichever server is behind opens connections until the other's id comes round.
    MYSQL* holder = nullptr;
    for (int i = 0; i < 20000 && !holder; ++i) {
        MYSQL* m = connectReplica();
        ASSERT_TRUE(m);
        const unsigned long id = mysql_thread_id(m);
        if (id == static_cast<unsigned long>(c.thread_id())) {
            holder = m;
            break;
        }
        mysql_close(m);
        if (id > static_cast<unsigned long>(c.thread_id())) {
            ASSERT_TRUE(open()); // closes the old connection first
        }
    }
    ASSERT_TRUE(holder) << "the two servers' ids never met";
    const int oldId = c.thread_id();

    proxy.setServer(replica, TestEnv::sandboxPort());
    proxy.abandonClients();
    auto rs = c.query(QStringLiteral("SELECT app_name FROM app WHERE app_id = 12"), false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(0), "Banking");
    EXPECT_EQ(dialogs.count(), 0);

    expectStillAnswers(holder);
    EXPECT_FALSE(
        TestEnv::adminRowsOn(
            replica, QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE ID = %1").arg(oldId))
            .isEmpty());
    mysql_close(holder);
}

// A connection that never opened has no old session: nothing is killed, not even id 0.
TEST_F(CMySQLTest, ReconnectOfAConnectionThatNeverOpenedKillsNothing)
{
    ServerGeneralLog log(folder() + QStringLiteral("/general.log"));
    SandboxTls::off(); // the proxy reads the statements
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
    proxy.setDropStatements(true);
    dialogs.expect();
    cMySQL c;
    ASSERT_FALSE(c.real_connect(QStringLiteral("127.0.0.1"), TestEnv::PlainDeskUser, TestEnv::DeskPassword,
                                QStringLiteral("app_admin"), proxy.port(), QString(), 0, false,
                                QStringLiteral("euckr")));
    proxy.setDropStatements(false);
    ASSERT_TRUE(c.query(QStringLiteral("SELECT 1"), false));
    for (const ServerGeneralLog::Entry& e : log.entries())
        EXPECT_FALSE(e.command == "Kill" || e.argument.toUpper().startsWith("KILL"))
            << e.argument.toStdString();
}

TEST_F(CMySQLTest, ForwardingMembersRaiseWithTheirSource)
{
    cMySQL c;
    ASSERT_TRUE(connectRoot(c));
    try {
        c.select_db(QStringLiteral("no_such_db"));
        FAIL() << "select_db did not raise";
    } catch (const MySQLError& e) {
        EXPECT_EQ(e.number, 1049);
        EXPECT_EQ(e.source, "cMysql::select_db");
        EXPECT_TRUE(e.description.contains("no_such_db"));
    }
    EXPECT_NO_THROW(c.ping());
    EXPECT_FALSE(c.get_client_info().isEmpty());
    EXPECT_FALSE(c.get_server_info().toString().isEmpty());
    EXPECT_GT(c.get_proto_info(), 0);
    EXPECT_FALSE(c.stat().isEmpty());

    TestEnv::adminExec("DROP DATABASE IF EXISTS made_by_test");
    EXPECT_NO_THROW(c.create_db(QStringLiteral("made_by_test")));
    try {
        c.create_db(QStringLiteral("made_by_test"));
        FAIL() << "create_db of an existing database did not raise";
    } catch (const MySQLError& e) {
        EXPECT_EQ(e.number, 1007);
        EXPECT_EQ(e.source, "cMysql::create_db");
    }
    TestEnv::adminExec("DROP DATABASE made_by_test");

    cMySQL unconnected;
    EXPECT_THROW(unconnected.thread_id(), MySQLError);
}

TEST_F(CMySQLTest, ListMembersReturnRecordsets)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    auto dbs = c.list_dbs(QStringLiteral("app%"));
    ASSERT_TRUE(dbs);
    EXPECT_EQ(dbs->Value(0), "app_admin");
    auto tables = c.list_tables(QString());
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->RecordCount(), 5);
    auto fields = c.list_fields(QStringLiteral("app"), QString());
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->FieldCount(), 2);
    EXPECT_EQ(fields->RecordCount(), 0);
    EXPECT_TRUE(c.list_processes());
}

TEST_F(CMySQLTest, RealQuerySendsOnlyTheGivenLengthAndRaises)
{
    cMySQL c;
    ASSERT_TRUE(connectDesk(c));
    auto rs = c.real_query(QStringLiteral("SELECT 7 garbage that is cut off"), 8);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(0), "7");
    try {
        c.real_query(QStringLiteral("SELEC"), 5);
        FAIL() << "real_query did not raise";
    } catch (const MySQLError& e) {
        EXPECT_EQ(e.number, 1064);
        EXPECT_EQ(e.source, "cMysql::real_query");
    }
    EXPECT_EQ(dialogs.count(), 0);
}

} // namespace
