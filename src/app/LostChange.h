#pragma once
// What the account server holds after a block or its log row lost the server's answer, or was
// stopped by the operator: the statement is not sent blindly again; reads on the account server
// decide instead. A change that holds without its log row (tables without transactions) gets
// the row then, or is put back. Whether the row is there is told by the rows of this desk for
// the account, counted before the change and again now: only the log's documented columns are
// needed, and no clock.

#include <QString>

namespace LostChange {

// One block or unblock as it was sent: the desk's name and address are taken once for it.
struct Change
{
    QString userId;
    qint64 appId = 0;
    int newValue = 0;
    QString action; // the log row's remark: "차단" or "해제"
    short logtype = 9;
    QString host;
    QString ip;
    // Log rows of this desk, type and remark for the account before the change; -1 unknown.
    int rowsBefore = -1;

    int oldValue() const { return newValue == 0 ? 1 : 0; }
};

// " WHERE user_id = '…' and app_id = …" of the account.
QString accountWhere(const QString& userId, qint64 appId);

// The log row's INSERT.
QString logStatement(const Change& change);

// app_active of the account on the account server; -1 when it cannot be read.
int activeOnServer(const QString& userId, qint64 appId);

// Rows of the log from this desk, of the change's type and remark, for the account; -1 when
// they cannot be counted.
int ourLogRows(const Change& change);

enum class LogWrite { Written, Refused, Lost };
// Sends the log row: written, refused by the server (or never sent), or sent without an answer.
LogWrite writeLog(const Change& change);

enum class Outcome {
    Done,    // the change holds with its log row
    NotMade, // the account is as it was (never changed, or put back)
    Unknown, // the server could not tell now
};

// Settles a change whose end is not known: what the server holds decides.
Outcome settle(const Change& change);

// Puts the account back where a rollback could not (tables without transactions): only while
// it still holds this change.
Outcome undo(const Change& change);

} // namespace LostChange
