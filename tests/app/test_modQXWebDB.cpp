#include "app/modQXWebDB.h"

#include "MemberDbFixture.h"
#include "FaultProxy.h"
#include "SandboxTls.h"
#include "db/modMySQL_Func.h"
#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>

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
         "SELECT shown"},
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
    // The check function's statement is masked alike (here with a login that may not run it).
    modQXWebDB::resetMemberServer();
    modQXWebDB::setMemberServer({TestEnv::sandboxHost(), TestEnv::sandboxPort(), QStringLiteral("webhost")});
    modQXWebDB::setMemberLogin({modQXWebDB::MemberCheck::Function, QStringLiteral("webreadonly"),
                                QStringLiteral("guestviewer5217")});
    dialogs.expect();
    dialogs.expect();
    EXPECT_FALSE(lookup("tovan", typed[2]).found);
    ASSERT_GE(dialogs.count(), 2);
    EXPECT_TRUE(dialogs.boxes()[dialogs.count() - 2].text.endsWith(
        "SELECT shown FROM (SELECT member_check.desk_member_name('tovan', '********') AS shown) AS answer "
        "WHERE shown IS NOT NULL"))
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

} // namespace
