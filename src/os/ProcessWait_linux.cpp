#include "ProcessWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <optional>

namespace ProcessWait {
namespace {

constexpr int PollMilliseconds = 100;

// The start of a process in clock ticks after boot, field 22 of its stat
// line; nothing when the process is gone or a zombie. The program name in
// parentheses may hold blanks and parentheses itself, so the fields are
// counted after its last ')'.
std::optional<QByteArray> startOf(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    // fields[0] is the state (field 3), so field 22 is fields[19].
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return std::nullopt;
    return fields[19];
}

bool parse(const QString& name, qint64* processId, QByteArray* start)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    bool numeric = false;
    *processId = name.left(colon).toLongLong(&numeric);
    *start = name.mid(colon + 1).toLatin1();
    return colon > 0 && numeric && *processId > 0 && !start->isEmpty();
}

} // namespace

QString thisProcess()
{
    return nameOf(QCoreApplication::applicationPid());
}

QString nameOf(qint64 processId)
{
    const auto start = startOf(processId);
    return start ? QStringLiteral("%1:%2").arg(processId).arg(QString::fromLatin1(*start)) : QString();
}

Ended waitFor(const QString& name, int milliseconds)
{
    qint64 processId = 0;
    QByteArray start;
    if (!parse(name, &processId, &start))
        return Ended::Unknown;
    const QDeadlineTimer deadline(milliseconds);
    // Another process that got the id since has another start.
    while (startOf(processId) == start) {
        if (deadline.hasExpired())
            return Ended::TimedOut;
        QThread::msleep(PollMilliseconds);
    }
    return Ended::Yes;
}

} // namespace ProcessWait
