#include "LostChange.h"

#include "db/modMySQL_Func.h"

using modMySQL_Func::SQLQuoted;

namespace LostChange {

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

// The first value of a read on the account server itself, as a number; -1 when unreadable.
int readNumber(const QString& sql)
{
    RecordsetPtr rs;
    modMySQL_Func::DBReadBack(rs, sql);
    if (!rs || rs->Eof()) {
        modMySQL_Func::CloseRecordset(rs);
        return -1;
    }
    bool ok = false;
    const int value = rs->Value(0).toInt(&ok);
    modMySQL_Func::CloseRecordset(rs);
    return ok ? value : -1;
}

} // namespace

int activeOnServer(const QString& userId, qint64 appId)
{
    return readNumber(QStringLiteral("SELECT app_active FROM app_priv") + accountWhere(userId, appId));
}

int ourLogRows(const Change& c)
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

Outcome undo(const Change& c)
{
    const int active = activeOnServer(c.userId, c.appId);
    if (active < 0)
        return Outcome::Unknown;
    if (active != c.newValue)
        return Outcome::NotMade;
    const int n = modMySQL_Func::DBChange(QStringLiteral("UPDATE app_priv SET app_active = ") +
                                          QString::number(c.oldValue()) + accountWhere(c.userId, c.appId) +
                                          QStringLiteral(" and app_active = ") + QString::number(c.newValue));
    if (n == 1)
        return Outcome::NotMade;
    // Refused, lost or matching nothing: the account itself tells whether it is back.
    const int now = activeOnServer(c.userId, c.appId);
    return now == c.oldValue() ? Outcome::NotMade : Outcome::Unknown;
}

Outcome settle(const Change& c)
{
    const int active = activeOnServer(c.userId, c.appId);
    if (active < 0)
        return Outcome::Unknown;
    if (active != c.newValue)
        return Outcome::NotMade;
    if (c.rowsBefore < 0)
        return Outcome::Unknown;
    const int rows = ourLogRows(c);
    if (rows < 0)
        return Outcome::Unknown;
    if (rows > c.rowsBefore)
        return Outcome::Done;
    switch (writeLog(c)) {
    case LogWrite::Written:
        return Outcome::Done;
    case LogWrite::Lost: {
        const int after = ourLogRows(c);
        if (after < 0)
            return Outcome::Unknown;
        if (after > c.rowsBefore)
            return Outcome::Done;
        break;
    }
    case LogWrite::Refused:
        break;
    }
    return undo(c);
}

} // namespace LostChange
