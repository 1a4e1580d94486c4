#pragma once
// The audit of many desks' changes to one account database: what each desk was told against the
// administrator log rows and the accounts' states the server holds at the end.
//
// The rules:
//   - for every desk, its rows equal the changes it was told succeeded (account by account, block
//     and unblock apart): a row more is a row for a change not made, or another desk's change
//     credited to it; a row less is a change reported as made without its row;
//   - where the server's change tokens are known, the changes it recorded as made by a desk equal
//     that desk's rows;
//   - each account's rows, in the order the server wrote them, alternate between block and unblock
//     from the account's first state (a change is made only from the other state), and the account
//     ends in the state of its last row.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace DeskAudit {

// A block is 0, an unblock 1: the value app_active takes.
struct Change
{
    QString desk; // the loghost the desk writes
    QString userId;
    qint64 appId = 0;
    int newValue = 0;
};

struct LogRow
{
    qint64 id = 0;
    QString desk;
    QString userId;
    qint64 appId = 0;
    QString bigo; // 차단 or 해제
};

struct Account
{
    QString userId;
    qint64 appId = 0;
    int first = 1; // app_active before the run
    int last = 1;  // and after it
};

struct Mismatch
{
    QString account; // user_id/app_id
    QString desk;    // empty when the account's own history is at fault
    QString what;
};

// The value a log row's remark stands for, or -1 for another remark.
int valueOf(const QString& bigo);

// `told`: the changes each desk was told succeeded; `rows`: the log rows of the accounts (any
// desk's); `accounts`: every account the desks worked on; `tokens` (may be empty, then not
// checked): the changes the server recorded as made, by desk.
QList<Mismatch> check(const QList<Change>& told, const QList<LogRow>& rows, const QList<Account>& accounts,
                      const QList<Change>* tokens = nullptr);

} // namespace DeskAudit
