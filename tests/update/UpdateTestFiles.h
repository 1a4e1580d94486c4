#pragma once
// File helpers shared by the update tests.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace UpdateTestFiles {

inline QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return !permissions || QFile::setPermissions(path, permissions);
}

// Runs a program to its end; false when it did not start or did not end in
// time. Wine now and then refuses to start a program written a moment before
// (the start fails at once): that start is tried once more.
inline bool runToEnd(QProcess& process, const QString& program, const QStringList& arguments, int milliseconds)
{
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        if (process.error() != QProcess::FailedToStart)
            return false;
        QThread::msleep(500);
        process.start(program, arguments);
        if (!process.waitForStarted(30000))
            return false;
    }
    const QDeadlineTimer deadline(milliseconds);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return false;
        process.waitForFinished(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000))));
    }
    return true;
}

inline QFile::Permissions executable()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
           | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup;
}

// Lines of a text file, without the empty one after the last line break.
inline QStringList lines(const QString& path)
{
    QStringList result = QString::fromUtf8(read(path)).split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace UpdateTestFiles
