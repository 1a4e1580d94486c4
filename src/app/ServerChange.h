#pragma once
// A block or unblock made by the account server's procedure (scripts/sql/account-change.sql):
// the server checks the account, changes it, writes its log row and records the change's token
// in one step, and the token's row is the server's answer, read as often as needed.

#include "LostChange.h"

namespace ServerChange {

// The CALL of the procedure for the change.
QString callStatement(const LostChange::Change& change);

enum class Answer {
    Changed,     // made, with its log row
    Already,     // the account was in that state already
    NoAccount,   // no such account
    Refused,     // values the procedure does not take
    Begun,       // a call stopped half way (tables without transactions): a call again finishes it
    Interrupted, // such a call whose account another change has reached since
    Absent,      // no call with the token was made
    Unreadable,  // the server could not be asked now
};

struct Reply
{
    Answer answer = Answer::Unreadable;
    // For Already: the account's last log row, when it has one.
    QString lastHost, lastIp, lastTime;
};

// What the account server itself (never a replica) recorded for the token.
Reply ask(const QString& token);

// Sends the CALL: true when the server answered it without an error.
bool call(const LostChange::Change& change);

} // namespace ServerChange
