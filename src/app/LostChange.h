#pragma once
// What the account server holds after a block or its log row lost the server's answer: the
// statement is not sent blindly again; these reads on the account server decide instead.

#include <QString>

namespace LostChange {

// app_active of the account on the account server; -1 when it cannot be read.
int activeOnServer(const QString& userId, qint64 appId);

enum class LogRow { Written, Absent, Unknown };

// Whether the newest log row of the account is the one just sent: from this desk (host and
// address), of this type and remark, and written within the last minute.
LogRow newestLogRow(const QString& userId, qint64 appId, const QString& host, const QString& ip,
                    short logtype, const QString& bigo);

} // namespace LostChange
