#pragma once
// A block or unblock as it goes to the account server, and what the server holds when its end
// was not told (a lost answer, the operator's stop, a program that ended meanwhile).
//
// Two ways of making it. By the server's procedure (app_admin.cs_change_account): the change,
// its log row and the change's token are one step of the server, and the token's row tells
// exactly whether it was made. By the desk's own two statements (a site whose server has no
// procedure): there the account's log rows, counted before the change, and the account's state
// tell; a change by anybody else since is never taken for this one.

#include <QString>

namespace LostChange {

enum class Way { Procedure, Statements };

// One block or unblock as it was sent: the desk's name and address are taken once for it.
struct Change
{
    Way way = Way::Procedure;
    // 32 hex digits drawn for this change: the server's record of it (by procedure), and its
    // name in the journal.
    QString token;
    QString userId;
    qint64 appId = 0;
    int newValue = 0;
    QString action; // the log row's remark: "차단" or "해제"
    short logtype = 9;
    QString host;
    QString ip;
    // Log rows of the account before the change (by statements), of every desk and of this desk
    // with the change's type and remark; -1 unknown.
    qint64 logRowsBefore = -1;
    qint64 ownRowsBefore = -1;

    int oldValue() const { return newValue == 0 ? 1 : 0; }
};

// A new token: 128 random bits from the system's generator, as 32 lower-case hex digits.
QString newToken();

// A change of the program's own form: a token, one account (a user ID, an app_id above 0), the
// state 0 or 1 with its remark (차단, 해제) and the log type 9.
bool isWellFormed(const Change& change);

// " WHERE user_id = '…' and app_id = …" of the account.
QString accountWhere(const QString& userId, qint64 appId);

// The log row's INSERT.
QString logStatement(const Change& change);

// app_active of the account on the account server; -1 when it cannot be read.
int activeOnServer(const QString& userId, qint64 appId);

// Rows of the log for the account, of every desk; -1 when they cannot be counted.
qint64 accountLogRows(const QString& userId, qint64 appId);
// Rows of the log for the account from this desk, of the change's type and remark; -1 when they
// cannot be counted. Only the log's documented columns are needed.
qint64 ownLogRows(const Change& change);

enum class LogWrite { Written, Refused, Lost };
// Sends the log row: written, refused by the server (or never sent), or sent without an answer.
LogWrite writeLog(const Change& change);

enum class Outcome {
    Done,      // the change holds with its log row
    NotMade,   // the account is as it was: the change was never made
    Unknown,   // the server could not tell now
    Elsewhere, // the account was changed elsewhere too: what became of this one is for the
               // operator to read in the account's history; nothing is written or undone
};

// Settles a change by statements whose end is not known. Where the tables keep transactions a
// unit that did not commit made nothing, and this is asked only after a lost COMMIT.
Outcome settle(const Change& change);

} // namespace LostChange
