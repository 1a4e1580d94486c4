/*
 * Counts each (desk, account, value) in the changes desks were told succeeded, in the log rows
 * and, when given, in the server's recorded changes, then compares told against rows and recorded
 * against rows. It then replays each listed account's rows in id order from its first state,
 * flagging rows that repeat the current state and a final state unlike the server's. A row with an
 * unrecognised remark is reported once and kept out of both counts and replay. Rows of accounts
 * not in the list are reported last.
 */
#include "DeskAudit.h"

#include <QHash>
#include <QMap>
#include <algorithm>

namespace DeskAudit {

namespace {

// The key shared by the tallies and the per-account grouping: user bd00012 with app 2 gives
// "bd00012/2".
QString accountName(const QString& userId, qint64 appId)
{
    return userId + QLatin1Char('/') + QString::number(appId);
}

QString what(int value)
{
    return value == 0 ? QStringLiteral("block") : QStringLiteral("unblock");
}

// (desk, account, value) -> count.
using Tally = QMap<std::tuple<QString, QString, int>, int>;

void add(Tally& tally, const QString& desk, const QString& userId, qint64 appId, int value)
{
    ++tally[{desk, accountName(userId, appId), value}];
}

// Where what was said of the changes and the rows written differ: one mismatch per desk, account
// and value.
void compare(const Tally& said, const Tally& written, const QString& saidName, QList<Mismatch>& out)
{
    // Used as a set holding the union of both tallies' keys, so a key on one side only is compared
    // against 0 on the other; QMap order sorts mismatches by desk, account and value.
    QMap<std::tuple<QString, QString, int>, bool> keys;
    for (auto it = said.cbegin(); it != said.cend(); ++it)
        keys.insert(it.key(), true);
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        keys.insert(it.key(), true);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const auto& [desk, account, value] = it.key();
        const int s = said.value(it.key()), w = written.value(it.key());
        if (s == w)
            continue;
        // For example, a block with said 2 and written 1 gives "2 change(s) block <saidName> but 1
        // log row(s)".
        const QString change = QStringLiteral("%1 change(s) %2").arg(s).arg(what(value));
        out.append(
            {account, desk,
             w > s
                 ? QStringLiteral("%1 log row(s) of a %2 for %3 %4").arg(w).arg(what(value), change, saidName)
                 : QStringLiteral("%1 %2 but %3 log row(s)").arg(change, saidName).arg(w)});
    }
}

} // namespace

// Only the two exact remarks count; any other text, even with extra spaces, gives -1.
int valueOf(const QString& bigo)
{
    if (bigo == QStringLiteral("차단"))
        return 0;
    if (bigo == QStringLiteral("해제"))
        return 1;
    return -1;
}

QList<Mismatch> check(const QList<Change>& told, const QList<LogRow>& rows, const QList<Account>& accounts,
                      const QList<Change>* tokens)
{
    QList<Mismatch> out;
    QHash<QString, const Account*> known;
    for (const Account& a : accounts)
        known.insert(accountName(a.userId, a.appId), &a);

    Tally toldTally, rowTally, tokenTally;
    for (const Change& c : told)
        add(toldTally, c.desk, c.userId, c.appId, c.newValue);
    for (const LogRow& r : rows) {
        const int value = valueOf(r.bigo);
        // Reported by row id here and skipped again in the replay, so such a row counts once.
        if (value < 0) {
            out.append({accountName(r.userId, r.appId), r.desk,
                        QStringLiteral("log row %1 has the remark '%2'").arg(r.id).arg(r.bigo)});
            continue;
        }
        add(rowTally, r.desk, r.userId, r.appId, value);
    }
    compare(toldTally, rowTally, QStringLiteral("the desk was told succeeded"), out);
    // A null pointer skips this comparison; an empty list still runs it, and every row then counts
    // as unrecorded.
    if (tokens) {
        for (const Change& c : *tokens)
            add(tokenTally, c.desk, c.userId, c.appId, c.newValue);
        compare(tokenTally, rowTally, QStringLiteral("the server recorded as made"), out);
    }

    // Each account's own history, in the order the rows were written.
    QHash<QString, QList<const LogRow*>> byAccount;
    for (const LogRow& r : rows)
        byAccount[accountName(r.userId, r.appId)].append(&r);
    for (const Account& a : accounts) {
        const QString name = accountName(a.userId, a.appId);
        // take removes the entry, so afterwards byAccount holds only accounts absent from the
        // list; an account without rows gets an empty history.
        QList<const LogRow*> history = byAccount.take(name);
        std::sort(history.begin(), history.end(),
                  [](const LogRow* x, const LogRow* y) { return x->id < y->id; });
        int state = a.first;
        for (const LogRow* r : history) {
            const int value = valueOf(r->bigo);
            if (value < 0)
                continue;
            if (value == state)
                out.append(
                    {name, r->desk,
                     QStringLiteral("log row %1 records a %2 of an account that was in that state already")
                         .arg(r->id)
                         .arg(what(value))});
            // The state follows each row even when it is reported, so one repeated row is flagged
            // once instead of throwing off every later row.
            state = value;
        }
        // For example, first 1 and rows block, unblock, block end in 0, so a server value of 1 is
        // reported, with the last row's desk or none.
        if (a.last != state)
            out.append({name, history.isEmpty() ? QString() : history.last()->desk,
                        QStringLiteral("the account ends with app_active %1, but its last change made it %2")
                            .arg(a.last)
                            .arg(state)});
    }
    // Each remaining entry was created by at least one row, so first() always has an element.
    for (auto it = byAccount.cbegin(); it != byAccount.cend(); ++it)
        out.append(
            {it.key(), it.value().first()->desk, QStringLiteral("log rows of an account no desk worked on")});
    return out;
}

} // namespace DeskAudit
