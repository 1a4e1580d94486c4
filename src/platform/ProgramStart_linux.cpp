/*
 * Linux side of starting programs: a blocking run that shares this process's input and output, the
 * desktop opener for files and folders, a /proc scan for running executables, and adding execute
 * permission where read permission is set.
 */
#include "ProgramStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace ProgramStart {

bool runAndWait(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    // Forwarded channels pass the child's output and input straight through this process's own
    // streams; nothing is buffered here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // -1 waits without a limit; false comes only when the program could not be started.
    if (!process.waitForStarted(-1))
        return false;
    // The exit status is not looked at: any end of a started program returns true.
    process.waitForFinished(-1);
    return true;
}

bool openWithShell(const QString& target)
{
    // xdg-open is started detached; true only means it started, not that the target opened.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

bool isRunning(const QString& path)
{
    const QFileInfo info(path);
    // A path that exists is compared in canonical form, as the /proc/<pid>/exe links show it, so
    // symlinks and relative names still match.
    const QString wanted = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // Other users' processes cannot be read and do not count.
        if (numeric && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == wanted)
            return true;
    }
    return false;
}

bool makeExecutable(const QString& path)
{
    QFile::Permissions permissions = QFile::permissions(path);
    // Execute is added only for classes that can read. Example: rw-r--r-- becomes rwxr-xr-x.
    if (permissions & QFile::ReadOwner)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (permissions & QFile::ReadGroup)
        permissions |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther)
        permissions |= QFile::ExeOther;
    return QFile::setPermissions(path, permissions);
}

} // namespace ProgramStart
