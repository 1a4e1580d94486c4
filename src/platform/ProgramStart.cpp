/*
 * Starts other programs on a POSIX system. Detached starts go through QProcess. startAndWatch
 * spawns the program itself and polls it for a limited time, telling a failed start, a quick
 * successful end, a failure and a still-running program apart. A folder view opens through a
 * replaceable function so tests can catch the request, falling back to the shell opener when none
 * is set. The unit also scans /proc for a running executable and adds execute bits in step with
 * read bits.
 */
#include "ProgramStart.h"

<<<<<<< HEAD
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
=======
>>>>>>> e8766af (Platform seams with a Windows side: profile APIs, registry settings, code page 949, named mutex, Winsock, version record, WinINet, shell start, GetFileVersionInfo, data-access version from the registry)
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ProgramStart {
namespace {
// Pause between two polls of the child, so the watch can run past its deadline by up to this much.
constexpr int WatchPollMilliseconds = 50;
// Set by tests; empty means the shell opener handles folder views.
std::function<bool(const QString&)> g_folderViewOverride;
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

Watched startAndWatch(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                      int milliseconds)
{
    // argv owns nothing: it points into these byte arrays, which must live until the spawn call
    // returns. The program is encoded as a file name, the arguments in the local 8-bit encoding.
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    // posix_spawn needs a null entry to end the argument list.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    // The child changes to the working directory before its program is loaded; this file action is
    // a non-portable extension.
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so program must be given as a path.
    // The child gets this process's environment.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return Watched::NotStarted;

    // Time limit of the watch. With 0 the child is checked once before Running is reported; a
    // negative value never expires, so the loop then waits until the child ends.
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 at once while the child still runs, which lets the loop watch the
        // deadline too.
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            // Some C libraries report a failed exec only as exit status 127.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                return Watched::NotStarted;
            // Only a normal exit with status 0 counts as Ended; a signal or any other status is
            // Failed. Example: exit(3) gives Failed.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Watched::Ended : Watched::Failed;
        }
        // EINTR only means a signal cut the wait short, and the next pass retries it.
        if (ended < 0 && errno != EINTR)
            return Watched::Failed;
        if (deadline.hasExpired())
            return Watched::Running;
        QThread::msleep(WatchPollMilliseconds);
    }
}

bool openFolderView(const QString& folder)
{
    // An installed override takes every request, and its answer is returned as it is.
    if (g_folderViewOverride)
        return g_folderViewOverride(folder);
    return openWithShell(folder);
}

void setFolderViewOverride(std::function<bool(const QString&)> opener)
{
    // Moving in an empty function removes the override.
    g_folderViewOverride = std::move(opener);
}

<<<<<<< HEAD
bool isRunning(const QString& path)
{
    const QFileInfo info(path);
    // A path that exists is compared in canonical form, the form the /proc/<pid>/exe links show,
    // so symlinks and relative names still match.
    const QString wanted = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool numeric = false;
        // Only numeric entries under /proc are processes; the other entries are skipped.
        pid.toLongLong(&numeric);
        // Other users' processes cannot be read and do not count.
        if (numeric && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == wanted)
            return true;
    }
    return false;
}

QFile::Permissions executablePermissions(QFile::Permissions permissions)
{
    // Each class that may read the file also gets execute; owner read also sets ExeUser, Qt's bit
    // for the current user. Example: rw-r----- becomes rwxr-x---.
    if (permissions & QFile::ReadOwner)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (permissions & QFile::ReadGroup)
        permissions |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther)
        permissions |= QFile::ExeOther;
    return permissions;
}

bool makeExecutable(const QString& path)
{
    return QFile::setPermissions(path, executablePermissions(QFile::permissions(path)));
}

=======
>>>>>>> e8766af (Platform seams with a Windows side: profile APIs, registry settings, code page 949, named mutex, Winsock, version record, WinINet, shell start, GetFileVersionInfo, data-access version from the registry)
} // namespace ProgramStart
