#pragma once
// Member verification against the member database behind the vendor's web site,
// over a short-lived read-only connection of its own.

#include <QString>

namespace modQXWebDB {

// True when the member database holds a member with this ID and password.
// displayName is set only when one is found: its company, or its name when the
// company is empty. connectionFailed is true when the server could not be reached
// (the connection has already shown its error box).
bool ExistQXMember(const QString& id, const QString& password, QString& displayName, bool& connectionFailed);

// Where the member database is reached. Production uses the deployment's member host,
// port 3306 and the database "webhost"; tests point it elsewhere.
struct MemberServer
{
    QString host;
    int port = 3306;
    QString db;
};
MemberServer memberServer();
void setMemberServer(const MemberServer& server);
void resetMemberServer();

// How the member is checked, and with which login. Statement: the login reads the member table
// and compares the password itself (a login that can read every member's password). Function:
// the login may only call member_check.desk_member_name (scripts/sql/member-check.sql), which
// answers for the desk's member IDs alone. Production uses the deployment's; tests change it.
enum class MemberCheck {
    Statement,
    Function,
};
struct MemberLogin
{
    MemberCheck check = MemberCheck::Statement;
    QString user;
    QString password;
};
MemberLogin memberLogin();
void setMemberLogin(const MemberLogin& login);
void resetMemberLogin();

} // namespace modQXWebDB
