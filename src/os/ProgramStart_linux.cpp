/*
 * On Linux, the show request travels as the ACCT_START_SHOW variable. runAndWait starts through
 * QProcess with this process's channels forwarded and waits without limit. startAndWatch spawns
 * with posix_spawn and polls waitpid every 50 ms until the deadline. isRunning scans /proc for a
 * matching exe link, openWithShell hands targets to xdg-open, and makeExecutable applies
 * executablePermissions to the file's current permissions.
 */
#include "ProgramStart.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ProgramStart {
namespace {
constexpr int WatchPollMilliseconds = 50;
}

void askToShow(QProcess& /*process*/, QProcessEnvironment& environment, Show show)
{
    // Removed first so that a value inherited from this process's own environment never reaches a
    // Normal start.
    environment.remove(QString::fromLatin1(ShowVariable));
    const char* word = show == Show::Hidden                ? "hidden"
                       : show == Show::Minimized           ? "minimized"
                       : show == Show::MinimizedNoActivate ? "minimized-noactivate"
                                                           : nullptr;
    if (word)
        environment.insert(QString::fromLatin1(ShowVariable), QString::fromLatin1(word));
}

bool runAndWait(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                const std::function<void()>& meanwhile, Show show)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    askToShow(process, environment, show);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // -1 means no time limit. A program that fails to start returns false before meanwhile runs.
    if (!process.waitForStarted(-1))
        return false;
    if (meanwhile)
        meanwhile();
    // The exit status is not examined: true only says the program was started.
    process.waitForFinished(-1);
    return true;
}

Watched startAndWatch(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                      int milliseconds)
{
    // words owns the bytes that argv points into, so it must outlive the spawn. The program is
    // encoded with QFile::encodeName and the arguments as local 8-bit.
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    pid_t pid = 0;
    // argv[0] is used as the path to execute, since posix_spawn does not search PATH. The child
    // inherits this process's environment.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return Watched::NotStarted;

    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        int status = 0;
        // With WNOHANG this returns 0 while the child still runs.
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            // Some C libraries report a failed exec only as exit status 127.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                return Watched::NotStarted;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Watched::Ended : Watched::Failed;
        }
        // EINTR only repeats the poll; any other waitpid error counts as Failed.
        if (ended < 0 && errno != EINTR)
            return Watched::Failed;
        // Checked after each poll, so a child that has already ended is still reported. With 0 ms,
        // a single poll decides.
        if (deadline.hasExpired())
            return Watched::Running;
        // A child still running at the deadline is neither reaped nor killed; it lives on.
        QThread::msleep(WatchPollMilliseconds);
    }
}

bool openWithShell(const QString& target)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

bool isRunning(const QString& path)
{
    const QFileInfo info(path);
    // An existing file is compared by its canonical path, to match the resolved /proc exe link. A
    // missing file is compared by its absolute path.
    const QString wanted = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool numeric = false;
        // Only numeric entries of /proc are processes; non-numeric entries are skipped.
        pid.toLongLong(&numeric);
        // Other users' processes cannot be read and do not count.
        if (numeric && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == wanted)
            return true;
    }
    return false;
}

bool makeExecutable(const QString& path)
{
    return QFile::setPermissions(path, executablePermissions(QFile::permissions(path)));
}

} // namespace ProgramStart
