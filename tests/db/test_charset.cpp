// Korean text crosses the client library intact whatever character set the
// session starts in and whether or not "set names" is needed. Runs against the
// plain sandbox and again against its legacy mode, which behaves like a 5.x
// server: no session-state tracking, so the library never learns of "set names".
#include "db/cMySQL.h"

#include "RecordingDialogs.h"
#include "ServerGeneralLog.h"
#include "TestEnv.h"
#include "os/AnsiCodec.h"
#include "util/AppTitle.h"

#include <memory>

namespace {

class CharsetTest : public TempProgramFolder
{
  protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        AppTitle = QStringLiteral("C/S 관리자");
        v5 = TestEnv::adminScalar(QStringLiteral("SELECT VERSION()")).startsWith(QLatin1String("5."));
        m_generalLog = std::make_unique<ServerGeneralLog>(folder() + QStringLiteral("/general.log"));
    }
    void TearDown() override
    {
        m_generalLog.reset();
        TestEnv::adminExec(QStringLiteral("SET GLOBAL init_connect = ''"));
        TestEnv::adminExec(
            QStringLiteral("DELETE FROM app_admin.cs_change_token WHERE user_id = 'charset-test'"));
        TempProgramFolder::TearDown();
    }

    // The statements the server received on one connection, as the bytes it received, in hex.
    QStringList statementsHex(int threadId) const
    {
        QStringList hexes;
        for (const QByteArray& statement : m_generalLog->statements(threadId))
            hexes << hex(statement);
        return hexes;
    }
    static QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

    bool v5 = false;
    std::unique_ptr<ServerGeneralLog> m_generalLog;
    RecordingDialogs dialogs;
};

struct SessionCase
{
    const char* name;
    const char* initConnect; // what the session starts in, before the program says anything
    const char* charset;     // sCharSet of the connect
    bool onlyOn5;            // init_connect cannot set up a 10.x session the library would know of
    // On a 5.x server:
    bool setNamesSent;
    AnsiCodec::Kind codec5;
};

const SessionCase SessionCases[] = {
    {"session in the server's latin1, euckr asked", "SET NAMES latin1", "euckr", true, true,
     AnsiCodec::Kind::Cp949},
    {"session as the handshake asked, euckr asked", "", "euckr", false, true, AnsiCodec::Kind::Cp949},
    {"session already in euckr", "SET NAMES euckr", "euckr", true, false, AnsiCodec::Kind::Cp949},
    {"no character set asked", "", "", false, false, AnsiCodec::Kind::Utf8},
};

TEST_F(CharsetTest, KoreanTextArrivesAndReturnsIntactInEverySession)
{
    const QString literal = QStringLiteral("로벤지사후불정산");
    const QString classCount =
        QStringLiteral("SELECT COUNT(*) FROM app_admin.app_priv WHERE bigo2 = '%1'").arg(literal);
    const QString expectedCount = TestEnv::adminScalar(classCount);
    ASSERT_GE(expectedCount.toInt(), 9);

    for (const SessionCase& k : SessionCases) {
        SCOPED_TRACE(k.name);
        if (k.onlyOn5 && !v5)
            continue;
        ASSERT_TRUE(TestEnv::adminExec(QStringLiteral("SET GLOBAL init_connect = '%1'").arg(k.initConnect)));
        cMySQL c;
        // The desk login, to which init_connect applies: it has no administrative rights.
        ASSERT_TRUE(c.real_connect(TestEnv::sandboxHost(), TestEnv::DeskUser, TestEnv::DeskPassword,
                                   QStringLiteral("app_admin"), TestEnv::sandboxPort(), QString(), 0, false,
                                   QString::fromLatin1(k.charset)));
        const int thread = c.thread_id();

        auto session = c.query(QStringLiteral("SHOW VARIABLES LIKE 'character_set_client'"), false);
        ASSERT_TRUE(session);
        const QString sessionCharset = session->Value(1);
        if (v5) {
            EXPECT_EQ(c.codec().kind(), k.codec5);
        }
        // Whatever the session is in, the connection's text codec agrees with it.
        EXPECT_EQ(c.codec().kind(), AnsiCodec::forCharsetName(sessionCharset.toLatin1().constData()).kind())
            << sessionCharset.toStdString();

        auto name = c.query(QStringLiteral("SELECT user_name FROM app_user WHERE user_id = 'kim01'"), false);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->Value(0), QStringLiteral("김철수"));
        auto count = c.query(classCount, false);
        ASSERT_TRUE(count);
        EXPECT_EQ(count->Value(0), expectedCount);
        // Text the desk sends: the desk name of a block (of an account that does not exist), as the
        // server records it.
        c.query(QStringLiteral("CALL cs_change_account(MD5(RAND()), 'charset-test', 1, 0, 9, '차단', '차단 해제', "
                               "'10.0.0.1')"),
                false);
        EXPECT_GE(c.affected_rows(), 0);
        EXPECT_EQ(TestEnv::adminScalar(QStringLiteral("SELECT loghost FROM app_admin.cs_change_token WHERE user_id "
                                                      "= 'charset-test' ORDER BY seq DESC LIMIT 1")),
                  QStringLiteral("차단 해제"));

        // What the server received: "set names" only where it was needed, and the literal
        // in the bytes of the session's character set.
        const QStringList sent = statementsHex(thread);
        const bool setNames = sent.contains(hex("set names euckr"));
        EXPECT_EQ(setNames, v5 && k.setNamesSent);
        EXPECT_TRUE(sent.contains(hex(c.codec().encode(classCount)))) << sent.join('\n').toStdString();
        if (c.codec().kind() == AnsiCodec::Kind::Cp949) {
            EXPECT_FALSE(sent.contains(hex(classCount.toUtf8())));
        }
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(CharsetTest, OnlyVersion5ServersAreAskedForTheirCharacterSet)
{
    cMySQL c;
    ASSERT_TRUE(c.real_connect(TestEnv::sandboxHost(), TestEnv::DeskUser, TestEnv::DeskPassword,
                               QStringLiteral("app_admin"), TestEnv::sandboxPort(), QString(), 0, false,
                               QStringLiteral("euckr")));
    QStringList expected = {hex("SHOW VARIABLES LIKE 'version'")};
    if (v5)
        expected << hex("SHOW VARIABLES like 'character_set_client'") << hex("set names euckr");
    // Then the session notes what only it has, for a reconnect to know its old session by.
    expected << hex(
        "SELECT @@server_id, HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()");
    // And whether the server is a node of a cluster (it is not: nothing more is asked).
    expected << hex("SHOW VARIABLES LIKE 'wsrep_on'");
    EXPECT_EQ(statementsHex(c.thread_id()), expected);
}

TEST_F(CharsetTest, AReconnectRecordsTheNewSessionsCharacterSet)
{
    cMySQL c;
    ASSERT_TRUE(c.real_connect(TestEnv::sandboxHost(), TestEnv::DeskUser, TestEnv::DeskPassword,
                               QStringLiteral("app_admin"), TestEnv::sandboxPort(), QString(), 0, false,
                               QStringLiteral("euckr")));
    const AnsiCodec::Kind before = c.codec().kind();
    ASSERT_TRUE(TestEnv::adminExec(QStringLiteral("KILL %1").arg(c.thread_id())));
    auto name = c.query(QStringLiteral("SELECT user_name FROM app_user WHERE user_id = 'lee02'"), false);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->Value(0), QStringLiteral("이영희"));
    EXPECT_EQ(c.codec().kind(), before);
    EXPECT_EQ(dialogs.count(), 0);
}

} // namespace
