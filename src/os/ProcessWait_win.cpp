/*
 * Names a process by its id and creation time, and waits on its handle for it to end. nameOf opens
 * the process, reads its creation time and builds "<id>:<start>". waitFor parses such a name back,
 * reopens the id and compares creation times before waiting, so a process that later got the same
 * id is not waited on.
 */
#include "ProcessWait.h"

#include <QCoreApplication>

#include <windows.h>

namespace ProcessWait {
namespace {

// The creation time of a process, as one number.
bool startOf(HANDLE process, quint64* start)
{
    // Only the creation time is used. The call requires the other three.
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return false;
    *start = (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    // The two 32-bit halves of the creation time are joined into one 64-bit count: high 1 and low
    // 5 give 4294967301.
    return true;
}

bool parse(const QString& name, DWORD* processId, quint64* start)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    bool idOk = false, startOk = false;
    *processId = name.left(colon).toULong(&idOk);
    *start = name.mid(colon + 1).toULongLong(&startOk);
    // Without a colon, colon is -1, and left(-1) and mid(0) both give the whole name. colon > 0
    // rejects that case, and also an empty id such as ":123".
    return colon > 0 && idOk && startOk && *processId != 0;
}

} // namespace

QString thisProcess()
{
    return nameOf(QCoreApplication::applicationPid());
}

QString nameOf(qint64 processId)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    // When the process is gone or this user cannot open it, the name is empty.
    if (!process)
        return QString();
    quint64 start = 0;
    const bool known = startOf(process, &start);
    ::CloseHandle(process);
    return known ? QStringLiteral("%1:%2").arg(processId).arg(start) : QString();
}

Ended waitFor(const QString& name, int milliseconds)
{
    DWORD processId = 0;
    quint64 start = 0;
    if (!parse(name, &processId, &start))
        return Ended::Unknown;
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    // OpenProcess reports ERROR_INVALID_PARAMETER for an id with no process, so the process has
    // ended. Other errors, such as access denied, leave the answer Unknown.
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER ? Ended::Yes : Ended::Unknown;
    Ended ended = Ended::Yes;
    quint64 actual = 0;
    // When the start times differ, ended stays Yes: the named process is gone and its id now
    // belongs to another. A negative wait becomes 0 below, which only checks whether the process
    // has already ended.
    if (!startOf(process, &actual))
        ended = Ended::Unknown;
    // Another process that got the id since has another start.
    else if (actual == start)
        ended = ::WaitForSingleObject(process, milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds)) == WAIT_TIMEOUT
                    ? Ended::TimedOut
                    : Ended::Yes;
    ::CloseHandle(process);
    return ended;
}

} // namespace ProcessWait
