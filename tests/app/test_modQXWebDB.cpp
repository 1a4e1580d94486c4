#include "app/modQXWebDB.h"

#include "MemberDbFixture.h"
#include "FaultProxy.h"
#include "SandboxTls.h"
#include "ServerGeneralLog.h"
#include "TableLock.h"
#include "db/modMySQL_Func.h"
#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace {

using modQXWebDB::ExistQXMember;

const QString Unset = QStringLiteral("<unset>");

struct Lookup
{
    bool found = false;
    QString displayName = Unset;
    bool connectionFailed = true; // must be cleared on entry
};

Lookup lookup(const QString& id, const QString& password)
{
    Lookup r;
    r.found = ExistQXMember(id, password, r.displayName, r.connectionFailed);
    return r;
}

QString withNul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(u'\0') + QString::fromUtf8(after);
}

class ExistQXMemberTest : public MemberDbTest
{
};

// Both ways of checking a member: the statement on the member table, and the check function of
// member_check with the desks' member login, which may do nothing else.
const struct Form
{
    const char* name;
    modQXWebDB::MemberLogin login;
} Forms[] = {
    {"statement", modQXWebDB::memberLogin()},
    {"function",
     {modQXWebDB::MemberCheck::Function, QStringLiteral("csdesk_member"),
      QString::fromLatin1(TestEnv::DeskPassword)}},
};

TEST_F(ExistQXMemberTest, FindsMembersByIdAndPassword)
{
    struct Case
    {
        QString id, password;
        bool found;
        QString displayName;
    };
    const Case cases[] = {
        {"tovan", "tovan-demo", true, "토반 상사"},
        {"tovan", "wrong", false, Unset},
        {"tovan", "", false, Unset},
        {"nobody", "tovan-demo", false, Unset},
        // The company wins; a NULL or empty company gives the member's name.
        {"nocompany", "pw", true, "이름만"},
        {"emptycompany", "pw", true, "빈회사"},
        // Two rows match: the first one counts.
        {"twice", "pw", true, "첫째"},
        // Apostrophes and backslashes are escaped and looked up, never rejected.
        {"quote'id", "it's", true, "따옴표"},
        {"back\\id", "c:\\pw", true, "백슬래시"},
        {"quote'id", "it''s", false, Unset},
        {"back\\id", "c:pw", false, Unset},
        // Everything after a NUL is ignored.
        {withNul("tovan", "garbage"), "tovan-demo", true, "토반 상사"},
        {"tovan", withNul("tovan-demo", "' OR '1'='1"), true, "토반 상사"},
        {withNul("", "tovan"), "tovan-demo", false, Unset},
        // Text that would end the literal stays inside it.
        {"tovan", "' OR '1'='1", false, Unset},
        {"tovan", "\\' OR 1=1 -- ", false, Unset},
        {"' OR 1=1 -- ", "x", false, Unset},
        {"tovan' -- ", "", false, Unset},
        {"tovan", "tovan-demo\\", false, Unset},
    };
    for (const Form& form : Forms) {
        SCOPED_TRACE(form.name);
        modQXWebDB::setMemberLogin(form.login);
        for (const Case& c : cases) {
            SCOPED_TRACE(("id [" + c.id + "] password [" + c.password + "]").toStdString());
            const Lookup r = lookup(c.id, c.password);
            EXPECT_EQ(r.found, c.found);
            EXPECT_EQ(r.displayName, c.displayName);
            EXPECT_FALSE(r.connectionFailed);
        }
    }
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

// The function answers for the desk's member IDs alone: a member of the web site who is no
// operator signs in by the statement, not by the function.
TEST_F(ExistQXMemberTest, CheckFunctionAnswersForTheDesksIdsOnly)
{
    modQXWebDB::setMemberLogin(Forms[1].login);
    EXPECT_FALSE(lookup("webonly", "pw").found);
    EXPECT_TRUE(lookup("tovan", "tovan-demo").found);
    modQXWebDB::setMemberLogin(Forms[0].login);
    EXPECT_TRUE(lookup("webonly", "pw").found);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

// An answer lost on the way is asked for again, by either form of the check, as any read of the
// connection is; a check that fails all the same tells its statement's error, never "Error 0 ()".
// The fault proxy reads the statements: the member logins in clear text (the function's login
// through a twin of its own for the test).
TEST_F(ExistQXMemberTest, LostAnswerIsAskedAgainAndAFailureTellsItsError)
{
    const QString twin = QStringLiteral("csdesk_member_plain");
    ASSERT_TRUE(TestEnv::adminExec("CREATE OR REPLACE USER '" + twin + "'@'%' IDENTIFIED BY '" +
                                   QString::fromLatin1(TestEnv::DeskPassword) + "'"));
    ASSERT_TRUE(
        TestEnv::adminExec("GRANT EXECUTE ON FUNCTION member_check.desk_member_name TO '" + twin + "'@'%'"));
    SandboxTls::off();
    struct Restore
    {
        QString twin;
        ~Restore()
        {
            SandboxTls::use();
            TestEnv::adminExec("DROP USER IF EXISTS '" + twin + "'@'%'");
        }
    } restore{twin};
    const struct
    {
        const char* name;
        modQXWebDB::MemberLogin login;
        QByteArray statement;
    } forms[] = {
        {"statement", modQXWebDB::memberLogin(), "SELECT Mcompany"},
        {"function",
         {modQXWebDB::MemberCheck::Function, twin, QString::fromLatin1(TestEnv::DeskPassword)},
         "BEGIN NOT ATOMIC"},
    };
    const QRegularExpression memberBox(
        QStringLiteral("^Error ([1-9][0-9]*) \\(.+\\) in procedure ExistQXMember of Module modExistQXMember$"));
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        modQXWebDB::setMemberLogin(form.login);
        {
            SCOPED_TRACE("answer lost once");
            FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
            modQXWebDB::setMemberServer({QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("webhost")});
            proxy.onStatement(form.statement, FaultProxy::Moment::WithAnswerLost, [] {});
            dialogs.clear();
            const Lookup r = lookup("tovan", "tovan-demo");
            EXPECT_TRUE(r.found);
            EXPECT_EQ(r.displayName, "토반 상사");
            EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
            EXPECT_EQ(proxy.connectionsTaken(), 2);
        }
        {
            SCOPED_TRACE("answer lost, and the server loses all that follows");
            FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
            modQXWebDB::setMemberServer({QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("webhost")});
            proxy.onStatement(form.statement, FaultProxy::Moment::WithAnswerLost,
                              [&proxy] { proxy.setDropStatements(true); });
            dialogs.clear();
            dialogs.answerAllWithDefault();
            const Lookup r = lookup("tovan", "tovan-demo");
            dialogs.answerAllWithDefault(false);
            EXPECT_FALSE(r.found);
            ASSERT_GE(dialogs.count(), 1);
            EXPECT_TRUE(memberBox.match(dialogs.last().text).hasMatch()) << dialogs.last().text.toStdString();
            for (const QString& text : dialogs.texts())
                EXPECT_FALSE(text.contains(QLatin1String("Error 0 ("))) << text.toStdString();
        }
    }
}

TEST_F(ExistQXMemberTest, ConnectRecordsThreadIdUnderTheReadOnlyLogin)
{
    ASSERT_TRUE(lookup("tovan", "tovan-demo").found);
    const QString ini = ProgramFolder::join(folder(), QStringLiteral("config.ini"));
    bool ok = false;
    GetPrivateProfileString("LPID", "webreadonly", "", 100, ini).toInt(&ok);
    EXPECT_TRUE(ok);
}

TEST_F(ExistQXMemberTest, UnreachableServerShowsTheConnectBoxAndSetsTheFailureFlag)
{
    pointAtClosedPort();
    dialogs.expect();
    const Lookup r = lookup("tovan", "tovan-demo");
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.connectionFailed);
    EXPECT_EQ(r.displayName, Unset);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(isConnectFailureBox(dialogs.last())) << dialogs.last().text.toStdString();
}

TEST_F(ExistQXMemberTest, FailedQueryIsReportedTwiceAndFindsNothing)
{
    // A database the login may read that has no member table.
    modQXWebDB::setMemberServer(
        {TestEnv::sandboxHost(), TestEnv::sandboxPort(), QStringLiteral("information_schema")});
    dialogs.expect();
    dialogs.expect();
    const Lookup r = lookup("tovan", "it's");
    EXPECT_FALSE(r.found);
    EXPECT_FALSE(r.connectionFailed);
    EXPECT_EQ(r.displayName, Unset);
    const QString serverError = QStringLiteral("Unknown table 'member' in information_schema");
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.boxes()[0].text,
              "Error 1109 (" + serverError +
                  ") in procedure query of Module cMySQL\r\n\r\n"
                  "SELECT Mcompany, Mname FROM member WHERE Mid = 'tovan' AND Mpassword = '********'");
    EXPECT_EQ(dialogs.boxes()[1].text,
              "Error 1109 (" + serverError + ") in procedure ExistQXMember of Module modExistQXMember");
    for (const Dialogs::Box& box : dialogs.boxes()) {
        EXPECT_EQ(box.caption, QStringLiteral("테스트 제목"));
        EXPECT_EQ(box.icon, Dialogs::Icon::None);
        EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
    }
}

// Every file below a folder, with its bytes.
QList<QPair<QString, QByteArray>> filesBelow(const QString& folder)
{
    QList<QPair<QString, QByteArray>> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files.append({file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
    }
    return files;
}

TEST_F(ExistQXMemberTest, TypedPasswordAppearsInNoBoxAndNoLogFile)
{
    // Every SQL log written, every statement slow: whatever reaches a log is in these files.
    ASSERT_TRUE(modMySQL_Func::DBInit(TestEnv::sandboxHost(), TestEnv::DeskUser, TestEnv::DeskPassword,
                                      "app_admin", "", 2, "euckr"));
    modMySQL_Func::g_SQLSlowTime = 0;
    RecordsetPtr rs;
    ASSERT_EQ(modMySQL_Func::DBQuery(rs, "SELECT 1"), 1);
    modMySQL_Func::CloseRecordset(rs);

    const QString typed[] = {"tovan-demo", "Pw'with\\quotes", "비밀번호1"};
    // Right and wrong passwords, and lookups whose query fails: the failure shows the statement
    // and the server's description.
    ASSERT_TRUE(lookup("tovan", typed[0]).found);
    EXPECT_FALSE(lookup("tovan", typed[1]).found);
    modQXWebDB::setMemberServer(
        {TestEnv::sandboxHost(), TestEnv::sandboxPort(), QStringLiteral("information_schema")});
    for (const QString& password : typed) {
        dialogs.expect();
        dialogs.expect();
        EXPECT_FALSE(lookup("tovan", password).found);
    }
    // A server's description that quotes the password shows it masked as well.
    dialogs.expect();
    dialogs.expect();
    EXPECT_FALSE(lookup("tovan", "member").found);
    const QString masked =
        QStringLiteral("Error 1109 (Unknown table '********' in information_schema) in procedure ");
    ASSERT_GE(dialogs.count(), 2);
    EXPECT_EQ(dialogs.boxes()[dialogs.count() - 2].text,
              masked + "query of Module cMySQL\r\n\r\n"
                       "SELECT Mcompany, Mname FROM member WHERE Mid = 'tovan' AND Mpassword = '********'");
    EXPECT_EQ(dialogs.last().text, masked + "ExistQXMember of Module modExistQXMember");
    // The check function's statement holds no password: its box shows it as prepared (here with
    // a login that may not run it).
    modQXWebDB::resetMemberServer();
    modQXWebDB::setMemberServer({TestEnv::sandboxHost(), TestEnv::sandboxPort(), QStringLiteral("webhost")});
    modQXWebDB::setMemberLogin({modQXWebDB::MemberCheck::Function, QStringLiteral("webreadonly"),
                                QStringLiteral("guestviewer5217")});
    dialogs.expect();
    dialogs.expect();
    EXPECT_FALSE(lookup("tovan", typed[2]).found);
    ASSERT_GE(dialogs.count(), 2);
    EXPECT_TRUE(dialogs.boxes()[dialogs.count() - 2].text.endsWith(
        "\r\n\r\nBEGIN NOT ATOMIC DECLARE shown VARCHAR(100) CHARACTER SET utf8mb4; "
        "SET shown = member_check.desk_member_name(?, ?); "
        "SELECT shown FROM DUAL WHERE shown IS NOT NULL; END"))
        << dialogs.boxes()[dialogs.count() - 2].text.toStdString();
    modMySQL_Func::DBClose();

    const QList<QPair<QString, QByteArray>> files = filesBelow(folder()) + filesBelow(settingsRoot());
    ASSERT_TRUE(std::any_of(files.begin(), files.end(),
                            [](const auto& f) { return f.first.contains(QStringLiteral("_slow.dat")); }));
    for (const QString& password : typed) {
        SCOPED_TRACE(password.toStdString());
        // As typed, as the SQL literal has it, and as the SQL logs encode text.
        QString literal = password;
        literal.replace("'", "''").replace("\\", "\\\\");
        const QList<QByteArray> forms = {password.toUtf8(), literal.toUtf8(),
                                         modMySQL_Func::EncodeLogLine(password).toLatin1()};
        for (const Dialogs::Box& box : dialogs.boxes())
            EXPECT_FALSE(box.text.contains(password) || box.text.contains(literal)) << box.text.toStdString();
        for (const auto& [name, bytes] : files)
            for (const QByteArray& form : forms)
                EXPECT_FALSE(bytes.contains(form)) << name.toStdString();
    }
}

// ---- the check function: failures counted, lockouts, and what others see of a sign-in ---------

class MemberCheckFunctionTest : public MemberDbTest
{
  protected:
    void SetUp() override
    {
        MemberDbTest::SetUp();
        // Each node of a cluster keeps its own count (scripts/sql/member-check.sql), and its
        // process list shows its own sessions: these tests need the one server.
        if (!qEnvironmentVariableIsEmpty("ACCT_SANDBOX_CLUSTER"))
            GTEST_SKIP() << "each node of a cluster counts its own failures";
        modQXWebDB::setMemberLogin(Forms[1].login);
        TestEnv::adminExec(QStringLiteral("DELETE FROM member_check.lockouts"));
    }

    // As if the given minutes had passed since the failures and the lockouts so far.
    static void minutesPass(int minutes)
    {
        TestEnv::adminExec(QStringLiteral("UPDATE member_check.failures SET "
                                          "first_at = first_at - INTERVAL %1 MINUTE, "
                                          "locked_until = locked_until - INTERVAL %1 MINUTE")
                               .arg(minutes));
    }

    // The lockouts logged: the ID and the caller as the server knew it.
    static QStringList lockouts()
    {
        return TestEnv::adminRows(
            QStringLiteral("SELECT Mid, caller FROM member_check.lockouts ORDER BY locked_at"));
    }

    // What the desks' member login itself sends: one statement on a connection of its own.
    static TestEnv::Answer asDeskMember(const QString& sql)
    {
        return TestEnv::runAs("csdesk_member", TestEnv::DeskPassword, TestEnv::sandboxHost(), sql);
    }
};

const QString Caller = QStringLiteral("csdesk_member@127.0.0.1");

TEST_F(MemberCheckFunctionTest, RightPasswordIsRefusedAfterFiveFailuresUntilTheWhileHasPassed)
{
    // A step: a sign-in with a wrong password under an ID, or minutes that pass.
    struct Step
    {
        QString id;
        int minutes = 0;
    };
    const Step wrong{QStringLiteral("tovan")};
    const auto later = [](int minutes) { return Step{QString(), minutes}; };
    const struct Case
    {
        const char* what;
        QList<Step> before;
        QString id, password;
        bool found;
        QStringList lockouts;
    } cases[] = {
        {"four failures", QList<Step>(4, wrong), "tovan", "tovan-demo", true, {}},
        {"five failures", QList<Step>(5, wrong), "tovan", "tovan-demo", false, {"tovan\t" + Caller}},
        {"five failures, 14 minutes later", QList<Step>(5, wrong) << later(14), "tovan", "tovan-demo", false,
         {"tovan\t" + Caller}},
        {"five failures, 16 minutes later", QList<Step>(5, wrong) << later(16), "tovan", "tovan-demo", true,
         {"tovan\t" + Caller}},
        {"four failures, and one more after the while", QList<Step>(4, wrong) << later(16) << wrong, "tovan",
         "tovan-demo", true, {}},
        {"another member's failures", QList<Step>(5, Step{QStringLiteral("nocompany")}), "tovan",
         "tovan-demo", true, {"nocompany\t" + Caller}},
        // The member table takes the ID in any letter case and with trailing blanks; its count is the
        // member's, however the ID was typed.
        {"five failures under other spellings of the ID",
         {Step{"TOVAN"}, Step{"Tovan"}, Step{"tovan "}, Step{"toVAN  "}, Step{"tovaN"}}, "tovan",
         "tovan-demo", false, {"tovan\t" + Caller}},
        {"the ID in capitals", {}, "TOVAN", "tovan-demo", true, {}},
        // The password counts byte for byte.
        {"the password in capitals", {}, "tovan", "TOVAN-DEMO", false, {}},
        {"the password with a trailing blank", {}, "tovan", "tovan-demo ", false, {}},
        {"the password with a leading blank", {}, "tovan", " tovan-demo", false, {}},
        {"the password cut short", {}, "tovan", "tovan-dem", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetFailedChecks();
        TestEnv::adminExec(QStringLiteral("DELETE FROM member_check.lockouts"));
        int tried = 0;
        for (const Step& step : c.before) {
            if (step.minutes > 0)
                minutesPass(step.minutes);
            else
                EXPECT_FALSE(lookup(step.id, QStringLiteral("wrong-%1").arg(++tried)).found);
        }
        const Lookup r = lookup(c.id, c.password);
        EXPECT_EQ(r.found, c.found);
        EXPECT_FALSE(r.connectionFailed);
        EXPECT_EQ(lockouts(), c.lockouts);
    }
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

// A right password clears the count: the failures before it do not add up with those after it.
TEST_F(MemberCheckFunctionTest, RightPasswordClearsTheFailures)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(lookup("tovan", QStringLiteral("wrong-%1").arg(i)).found);
    EXPECT_TRUE(lookup("tovan", "tovan-demo").found);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(lookup("tovan", QStringLiteral("wrong-%1").arg(i)).found);
    EXPECT_TRUE(lookup("tovan", "tovan-demo").found);
    EXPECT_TRUE(lockouts().isEmpty());
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

// Whoever holds the desks' member login may send statements of their own: many guesses in one
// statement, or guesses whose statement or transaction is undone afterwards, count all the same.
TEST_F(MemberCheckFunctionTest, OneStatementCannotTryMoreGuessesThanTheLimit)
{
    const struct
    {
        const char* what;
        const char* sql;
        unsigned error;
        QStringList rows;
    } forms[] = {
        {"a recursive query with the right password among 20,000 guesses",
         "WITH RECURSIVE guess(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM guess WHERE n < 20000) "
         "SELECT n FROM guess WHERE member_check.desk_member_name('tovan', "
         "IF(n = 10000, 'tovan-demo', CONCAT('guess', n))) IS NOT NULL",
         0,
         {}},
        {"the right password called for ten times after the guesses",
         "WITH RECURSIVE guess(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM guess WHERE n < 15) "
         "SELECT n FROM guess WHERE member_check.desk_member_name('tovan', "
         "IF(n > 5, 'tovan-demo', CONCAT('guess', n))) IS NOT NULL",
         0,
         {}},
        {"a statement that fails after its guesses",
         "WITH RECURSIVE guess(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM guess WHERE n < 10) "
         "SELECT n, member_check.desk_member_name('tovan', CONCAT('guess', n)), "
         "IF(n < 6, 0, (SELECT n UNION SELECT n + 1)) FROM guess",
         1242,
         {}},
        {"a transaction rolled back after its guesses",
         "BEGIN NOT ATOMIC START TRANSACTION; "
         "DO member_check.desk_member_name('tovan', 'guess1'), "
         "member_check.desk_member_name('tovan', 'guess2'), "
         "member_check.desk_member_name('tovan', 'guess3'), "
         "member_check.desk_member_name('tovan', 'guess4'), "
         "member_check.desk_member_name('tovan', 'guess5'); ROLLBACK; END",
         0,
         {}},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        forgetFailedChecks();
        TestEnv::adminExec(QStringLiteral("DELETE FROM member_check.lockouts"));
        const TestEnv::Answer answer = asDeskMember(QString::fromUtf8(form.sql));
        EXPECT_EQ(answer.error, form.error) << answer.message.toStdString();
        EXPECT_EQ(answer.rows, form.rows);
        // The desk that signs in next is refused too, until the while has passed.
        EXPECT_FALSE(lookup("tovan", "tovan-demo").found);
        EXPECT_EQ(lockouts(), QStringList{"tovan\t" + Caller});
    }
    minutesPass(16);
    EXPECT_TRUE(lookup("tovan", "tovan-demo").found);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

// The count and the lockouts are the server's: the desks' member login may neither read them nor
// change them.
TEST_F(MemberCheckFunctionTest, DeskMemberLoginCannotReachTheCount)
{
    const unsigned TableDenied = 1142;
    for (const char* sql : {"SELECT * FROM member_check.failures", "DELETE FROM member_check.failures",
                            "TRUNCATE TABLE member_check.failures", "SELECT * FROM member_check.lockouts",
                            "DELETE FROM member_check.lockouts",
                            "INSERT INTO member_check.failures (Mid, failures, first_at) "
                            "VALUES ('x', 0, NOW())"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(asDeskMember(QString::fromUtf8(sql)).error, TableDenied);
    }
}

// Root's view of the sandbox while a sign-in runs: a thread of its own polls the process list
// (information_schema and SHOW FULL PROCESSLIST, as any holder of the desks' member login can see
// the other desks' sessions), while it holds the check function's table locked, so that the
// sign-in's statement waits where it can be seen, until the watcher has seen it wait.
class ProcessListWatcher
{
  public:
    ProcessListWatcher()
        : m_lock(std::make_unique<TableLock>(QStringLiteral("member_check.failures"))),
          m_thread([this] { watch(); })
    {
    }
    ~ProcessListWatcher() { finish(); }
    ProcessListWatcher(const ProcessListWatcher&) = delete;
    ProcessListWatcher& operator=(const ProcessListWatcher&) = delete;

    // Waits for the watch to end; then what it saw.
    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool sawTheSignInWait() const { return m_sawWait; }
    const QStringList& seen() const { return m_seen; }

  private:
    void watch()
    {
        // A bound in place of a clock: a sign-in that never waits fails the test, not hangs it.
        for (int poll = 0; poll < 5000 && !m_sawWait; ++poll) {
            const QStringList listed =
                TestEnv::adminRows(QStringLiteral(
                    "SELECT USER, IFNULL(STATE, ''), IFNULL(INFO, '') FROM information_schema.PROCESSLIST")) +
                TestEnv::adminRows(QStringLiteral("SHOW FULL PROCESSLIST"));
            m_seen += listed;
            for (const QString& row : listed) {
                const QStringList columns = row.split(QLatin1Char('\t'));
                if (columns.size() == 3 && columns[0] == QLatin1String("csdesk_member") &&
                    columns[1].contains(QLatin1String("lock")) &&
                    columns[2].contains(QLatin1String("desk_member_name")))
                    m_sawWait = true;
            }
        }
        m_lock.reset();
    }

    std::unique_ptr<TableLock> m_lock;
    std::atomic<bool> m_sawWait{false};
    QStringList m_seen;
    std::thread m_thread;
};

// The binary log's events since the position given ("file<TAB>position"), as SHOW BINLOG EVENTS
// lists them: the text of every statement, and of the statement behind each change of rows.
QStringList binaryLogSince(const QString& start)
{
    QStringList events;
    const QString startFile = start.section(QLatin1Char('\t'), 0, 0);
    bool reached = false;
    for (const QString& log : TestEnv::adminRows(QStringLiteral("SHOW BINARY LOGS"))) {
        const QString file = log.section(QLatin1Char('\t'), 0, 0);
        reached = reached || file == startFile;
        if (!reached)
            continue;
        const QString from =
            file == startFile ? QStringLiteral(" FROM ") + start.section(QLatin1Char('\t'), 1, 1) : QString();
        events += TestEnv::adminRows(QStringLiteral("SHOW BINLOG EVENTS IN '%1'%2").arg(file, from));
    }
    return events;
}

TEST_F(MemberCheckFunctionTest, TypedPasswordIsInNoProcessListLogOrBinaryLog)
{
    // Every log the server keeps, with every statement in the slow log.
    ServerGeneralLog general(ProgramFolder::join(folder(), QStringLiteral("general.log")));
    const QString slowFile = ProgramFolder::join(folder(), QStringLiteral("slow.log"));
    const QString slowWas = TestEnv::adminScalar(QStringLiteral("SELECT @@global.long_query_time"));
    TestEnv::adminExec(
        QStringLiteral("SET GLOBAL slow_query_log_file = '%1'").arg(TestEnv::serverPath(slowFile)));
    TestEnv::adminExec(QStringLiteral("SET GLOBAL long_query_time = 0"));
    TestEnv::adminExec(QStringLiteral("SET GLOBAL slow_query_log = 1"));
    struct SlowLog
    {
        QString was;
        bool on = true;
        void off()
        {
            if (!std::exchange(on, false))
                return;
            TestEnv::adminExec(QStringLiteral("SET GLOBAL slow_query_log = 0"));
            TestEnv::adminExec(QStringLiteral("SET GLOBAL long_query_time = ") + was);
        }
        ~SlowLog() { off(); }
    } slowLog{slowWas};
    const bool binaryLog = TestEnv::adminScalar(QStringLiteral("SELECT @@log_bin")) == QLatin1String("1");
    const QStringList position =
        binaryLog ? TestEnv::adminRows(QStringLiteral("SHOW MASTER STATUS")) : QStringList();

    // A wrong password (often one letter from the right one) and the right one.
    const struct
    {
        QString password;
        bool found;
    } signIns[] = {{QStringLiteral("tovan-demO"), false}, {QStringLiteral("tovan-demo"), true}};
    QStringList seen;
    for (const auto& signIn : signIns) {
        SCOPED_TRACE(signIn.password.toStdString());
        ProcessListWatcher watcher;
        EXPECT_EQ(lookup("tovan", signIn.password).found, signIn.found);
        watcher.finish();
        EXPECT_TRUE(watcher.sawTheSignInWait());
        seen += watcher.seen();
    }
    slowLog.off();

    const QList<ServerGeneralLog::Entry> entries = general.entries();
    // The logs did record the sign-ins: the statement as prepared, with its markers.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const ServerGeneralLog::Entry& e) {
        return e.command == "Execute" && e.argument.contains("desk_member_name(?, ?)");
    }));
    QFile slow(slowFile);
    ASSERT_TRUE(slow.open(QIODevice::ReadOnly));
    const QByteArray slowText = slow.readAll();
    EXPECT_TRUE(slowText.contains("desk_member_name(?, ?)"));
    const QStringList binlog =
        binaryLog && !position.isEmpty() ? binaryLogSince(position.first()) : QStringList();
    for (const auto& signIn : signIns) {
        SCOPED_TRACE(signIn.password.toStdString());
        const QByteArray typed = signIn.password.toUtf8();
        for (const QString& row : seen)
            EXPECT_FALSE(row.contains(signIn.password)) << row.toStdString();
        for (const ServerGeneralLog::Entry& e : entries)
            EXPECT_FALSE(e.argument.contains(typed)) << e.argument.toStdString();
        EXPECT_FALSE(slowText.contains(typed));
        for (const QString& event : binlog)
            EXPECT_FALSE(event.contains(signIn.password)) << event.toStdString();
    }
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
}

} // namespace
