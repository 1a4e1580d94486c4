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

} // namespace modQXWebDB
