#include "LostChange.h"

#include "db/modMySQL_Func.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using modMySQL_Func::SQLQuoted;

namespace LostChange {

QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

bool isWellFormed(const Change& c)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    const QString remark = c.newValue == 0 ? QStringLiteral("차단") : QStringLiteral("해제");
    return hex.match(c.token).hasMatch() && !c.userId.trimmed().isEmpty() && c.appId > 0 &&
           (c.newValue == 0 || c.newValue == 1) && c.action == remark && c.logtype == 9;
}

QString accountWhere(const QString& userId, qint64 appId)
{
    return QStringLiteral(" WHERE user_id = '") + SQLQuoted(userId) + QStringLiteral("' and app_id = ") +
           QString::number(appId);
}

QString logStatement(const Change& c)
{
    return QStringLiteral("INSERT INTO cs_admin_log") + QStringLiteral(" (loghost, logip, user_id, logtype, bigo, app_id)") +
           QStringLiteral(" VALUES") + QStringLiteral(" (") + QStringLiteral(" '") + SQLQuoted(c.host) +
           QStringLiteral("'") + QStringLiteral(",'") + SQLQuoted(c.ip) + QStringLiteral("'") + QStringLiteral(",'") +
           SQLQuoted(c.userId) + QStringLiteral("'") + QStringLiteral(", ") + QString::number(c.logtype) +
           QStringLiteral(",'") + SQLQuoted(c.action) + QStringLiteral("'") + QStringLiteral(", ") +
           QString::number(c.appId) + QStringLiteral(" )");
}

namespace {

// The first row of a read on the account server itself; empty when unreadable or none.
QStringList readRow(const QString& sql, bool* read)
{
    RecordsetPtr rs;
    *read = modMySQL_Func::DBReadBack(rs, sql) >= 0 && rs;
    QStringList values;
    if (*read && !rs->Eof())
        for (int i = 0; i < rs->FieldCount(); ++i)
            values.append(rs->Value(i));
    modMySQL_Func::CloseRecordset(rs);
    return values;
}

qint64 readNumber(const QString& sql)
{
    bool read = false;
    const QStringList row = readRow(sql, &read);
    bool ok = false;
    const qint64 value = row.value(0).toLongLong(&ok);
    return read && ok ? value : -1;
}

} // namespace

int activeOnServer(const QString& userId, qint64 appId)
{
    return int(readNumber(QStringLiteral("SELECT app_active FROM app_priv") + accountWhere(userId, appId)));
}

qint64 accountLogRows(const QString& userId, qint64 appId)
{
    return readNumber(QStringLiteral("SELECT COUNT(*) FROM cs_admin_log") + accountWhere(userId, appId));
}

qint64 ownLogRows(const Change& c)
{
    // Values are stored without trailing blanks, as the INSERT's literals end them.
    return readNumber(QStringLiteral("SELECT COUNT(*) FROM cs_admin_log") + accountWhere(c.userId, c.appId) +
                      QStringLiteral(" and loghost = '") + SQLQuoted(c.host.trimmed()) +
                      QStringLiteral("' and logip = '") + SQLQuoted(c.ip.trimmed()) +
                      QStringLiteral("' and logtype = ") + QString::number(c.logtype) +
                      QStringLiteral(" and bigo = '") + SQLQuoted(c.action.trimmed()) + QStringLiteral("'"));
}

LogWrite writeLog(const Change& c)
{
    if (modMySQL_Func::DBChange(logStatement(c)) == 1)
        return LogWrite::Written;
    return modMySQL_Func::DBOutcomeLost() ? LogWrite::Lost : LogWrite::Refused;
}

Outcome settle(const Change& c)
{
    if (c.logRowsBefore < 0 || c.ownRowsBefore < 0)
        return Outcome::Unknown;
    // One row more, and it is this desk's of this change: the change with its row.
    const auto oneRowMoreOurs = [&](qint64 rows) {
        return rows == c.logRowsBefore + 1 && ownLogRows(c) == c.ownRowsBefore + 1;
    };
    const int active = activeOnServer(c.userId, c.appId);
    const qint64 rows = accountLogRows(c.userId, c.appId);
    if (active < 0 || rows < 0)
        return Outcome::Unknown;
    if (rows == c.logRowsBefore) {
        if (active == c.oldValue())
            return Outcome::NotMade;
        // A unit that kept transactions made both or neither: somebody else changed the account.
        if (modMySQL_Func::DBKeepsUnits())
            return Outcome::Elsewhere;
        // The UPDATE holds without its row (tables without transactions, the unit cut between its
        // statements), and no logged change of the account came since: the row is written now.
        switch (writeLog(c)) {
        case LogWrite::Written:
            return Outcome::Done;
        case LogWrite::Refused:
            return Outcome::Unknown;
        case LogWrite::Lost:
            break;
        }
        return oneRowMoreOurs(accountLogRows(c.userId, c.appId)) ? Outcome::Done : Outcome::Unknown;
    }
    if (active == c.newValue && oneRowMoreOurs(rows))
        return Outcome::Done;
    return Outcome::Elsewhere;
}

} // namespace LostChange
