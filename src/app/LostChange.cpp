#include "LostChange.h"

#include "db/modMySQL_Func.h"

using modMySQL_Func::SQLQuoted;

namespace LostChange {

namespace {

QString accountWhere(const QString& userId, qint64 appId)
{
    return QStringLiteral(" WHERE user_id = '") + SQLQuoted(userId) + QStringLiteral("' and app_id = ") +
           QString::number(appId);
}

} // namespace

int activeOnServer(const QString& userId, qint64 appId)
{
    RecordsetPtr rs;
    modMySQL_Func::DBReadBack(rs, QStringLiteral("SELECT app_active FROM app_priv") + accountWhere(userId, appId));
    if (!rs || rs->Eof())
        return -1;
    bool ok = false;
    const int active = rs->Value(0).toInt(&ok);
    modMySQL_Func::CloseRecordset(rs);
    return ok ? active : -1;
}

LogRow newestLogRow(const QString& userId, qint64 appId, const QString& host, const QString& ip, short logtype,
                    const QString& bigo)
{
    RecordsetPtr rs;
    modMySQL_Func::DBReadBack(rs, QStringLiteral("SELECT loghost, logip, logtype, bigo, "
                                                 "logtime >= NOW() - INTERVAL 60 SECOND FROM cs_admin_log") +
                                      accountWhere(userId, appId) + QStringLiteral(" ORDER BY id DESC LIMIT 1"));
    if (!rs)
        return LogRow::Unknown;
    if (rs->Eof())
        return LogRow::Absent;
    // Values come back without trailing blanks.
    const bool ours = rs->Value(0) == host.trimmed() && rs->Value(1) == ip.trimmed() &&
                      rs->Value(2) == QString::number(logtype) && rs->Value(3) == bigo.trimmed() &&
                      rs->Value(4) == QLatin1String("1");
    modMySQL_Func::CloseRecordset(rs);
    return ours ? LogRow::Written : LogRow::Absent;
}

} // namespace LostChange
