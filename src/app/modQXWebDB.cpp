#include "modQXWebDB.h"

#include "Deployment.h"
#include "db/cMySQL.h"
#include "forms/ErrorBox.h"

#include <exception>
#include <memory>

namespace modQXWebDB {
namespace {

const QString ModuleName = QStringLiteral("modExistQXMember");

MemberServer defaultServer()
{
    return {QString::fromUtf8(Deployment::MemberDbHost), 3306, QStringLiteral("webhost")};
}

MemberServer& server()
{
    static MemberServer s = defaultServer();
    return s;
}

// Makes text safe inside a single-quoted literal. Apostrophes are doubled before
// backslashes, so the backslash added for neither can be undone by the other.
QString EscapeSqlText(const QString& text)
{
    QString safe = text.left(text.indexOf(QChar(u'\0')));
    safe.replace(QLatin1Char('\''), QLatin1String("''"));
    safe.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return safe;
}

MemberLogin defaultLogin()
{
    const bool byFunction = QLatin1String(Deployment::MemberCheck) == QLatin1String("function");
    return {byFunction ? MemberCheck::Function : MemberCheck::Statement,
            QString::fromUtf8(Deployment::MemberDbUser), QString::fromUtf8(Deployment::MemberDbPassword)};
}

MemberLogin& login()
{
    static MemberLogin l = defaultLogin();
    return l;
}

// The member's shown name, a row only for a right ID and password (literals already escaped), by
// the statement on the member table. Its login may read every member's password anyway.
QString memberStatement(const QString& idLiteral, const QString& passwordLiteral)
{
    return QStringLiteral("SELECT Mcompany, Mname FROM member WHERE Mid = '") + idLiteral +
           QStringLiteral("' AND Mpassword = '") + passwordLiteral + QStringLiteral("'");
}

// The same by the check function, whose NULL means no, with the ID and the password bound to the
// markers of a statement prepared on the server. MariaDB writes a prepared statement's values
// into its text wherever it shows or logs it (the process list, where every holder of the desks'
// member login sees the others' statements, and the general and slow logs), except for a
// compound statement: that keeps its markers, and its SET runs under the compound's text. The
// function's own changes go to a binary log as rows (scripts/sql/member-check.sql). So the typed
// password is in no text the server shows or writes.
const QString FunctionCheck =
    QStringLiteral("BEGIN NOT ATOMIC DECLARE shown VARCHAR(100) CHARACTER SET utf8mb4; "
                   "SET shown = member_check.desk_member_name(?, ?); "
                   "SELECT shown FROM DUAL WHERE shown IS NOT NULL; END");

void closeResult(RecordsetPtr& rs)
{
    if (rs && rs->State() == Recordset::adStateOpen)
        rs->Close();
    rs.reset();
}

void reportError(int number, const QString& description)
{
    ReportProcError(number, description, QStringLiteral("ExistQXMember"), ModuleName);
}

} // namespace

MemberServer memberServer()
{
    return server();
}

void setMemberServer(const MemberServer& s)
{
    server() = s;
}

void resetMemberServer()
{
    server() = defaultServer();
}

MemberLogin memberLogin()
{
    return login();
}

void setMemberLogin(const MemberLogin& l)
{
    login() = l;
}

void resetMemberLogin()
{
    login() = defaultLogin();
}

bool ExistQXMember(const QString& id, const QString& password, QString& displayName, bool& connectionFailed)
{
    bool result = false;
    connectionFailed = false;
    // The typed password goes to the server and nowhere else: the function gets it bound, the
    // statement as a literal; a box shows the statement with the password masked, and masks it in
    // the server's description too.
    const MemberLogin& l = login();
    const bool byFunction = l.check == MemberCheck::Function;
    const QString idText = id.left(id.indexOf(QChar(u'\0')));
    const QString passwordText = password.left(password.indexOf(QChar(u'\0')));
    const QString passwordLiteral = EscapeSqlText(password);
    const cMySQL::Concealed concealed =
        byFunction ? cMySQL::Concealed{FunctionCheck, {passwordText}}
                   : cMySQL::Concealed{memberStatement(EscapeSqlText(id), cMySQL::MaskText),
                                       {passwordLiteral, passwordText}};
    std::unique_ptr<cMySQL> connection;
    RecordsetPtr rs;
    try {
        connection = std::make_unique<cMySQL>();
        const MemberServer& s = server();
        // The function's login reaches its own schema only: it names no database.
        const QString db = byFunction ? QString() : s.db;
        if (!connection->real_connect(s.host, l.user, l.password, db, s.port, QString(), 0, false,
                                      QString())) {
            // The connect box, or the box of a connect the operator stopped, has been shown.
            connectionFailed = true;
            return false;
        }
        // Neither login changes anything but the function's count of failures: an answer lost on
        // the way is asked for again like any read (a wrong password then counts twice at most).
        connection->setReadsOnly(true);
        rs = byFunction
                 ? connection->queryPrepared(FunctionCheck, {idText, passwordText}, false, concealed)
                 : connection->query(memberStatement(EscapeSqlText(id), passwordLiteral), false, concealed);
        if (!rs && connection->cancelled()) {
            // The operator stopped the lookup and has been told so: no more boxes follow.
            connectionFailed = true;
            return false;
        }
        if (!rs) {
            // The connection has shown the server's error; this box names the lookup that failed,
            // with the statement's own error even where the connection was reopened since.
            const MySQLError& failure = connection->lastFailure();
            const bool kept = failure.number != 0;
            reportError(kept ? failure.number : connection->err_no(),
                        cMySQL::masked(kept ? failure.description : connection->err_description(),
                                       concealed.secrets));
            return false;
        }
        if (!rs->Eof()) {
            result = true;
            if (byFunction) {
                displayName = rs->Value(QStringLiteral("shown"));
            } else {
                const QString company = rs->Value(QStringLiteral("Mcompany"));
                displayName = company.isEmpty() ? rs->Value(QStringLiteral("Mname")) : company;
            }
        }
    } catch (const MySQLError& e) {
        reportError(e.number, cMySQL::masked(e.description, concealed.secrets));
    } catch (const std::exception& e) {
        reportError(0, cMySQL::masked(QString::fromLocal8Bit(e.what()), concealed.secrets));
    }
    closeResult(rs);
    return result;
}

} // namespace modQXWebDB
