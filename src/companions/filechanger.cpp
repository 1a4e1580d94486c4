// The file changer: filechanger.exe "<file>;New_<file>"
//
// Waits until no process runs <file> of its own folder any more, puts the new
// copy in its place in one step (the copy takes over the old file's
// permissions and stays executable; the "New_" name is gone with it), and
// starts the program again.
//
// Exit status: 0 when the program was replaced and started, 1 when it was not
// replaced (the new copy is missing, the program did not end in time, or the
// replacement failed), 2 for a malformed argument.

#include "CompanionArgs.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramStart.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The program ends right after starting us; this only covers a slow exit.
constexpr int EndWaitSeconds = 60;
constexpr int PollMilliseconds = 100;

bool waitUntilEnded(const QString& program)
{
    const QDeadlineTimer deadline(EndWaitSeconds * 1000);
    while (ProgramStart::isRunning(program)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(PollMilliseconds);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto fields = CompanionArgs::split(app.arguments().mid(1));
    if (!fields || !CompanionArgs::isPlainFileName(fields->first) || !CompanionArgs::isPlainFileName(fields->second)
        || fields->first == fields->second) {
        CompanionArgs::complain(QStringLiteral("usage: filechanger.exe \"<file>;New_<file>\""));
        return 2;
    }
    const QString folder = ProgramFolder::path();
    const QString program = ProgramFolder::join(folder, fields->first);
    const QString newCopy = ProgramFolder::join(folder, fields->second);
    if (!QFileInfo(newCopy).isFile()) {
        CompanionArgs::complain(QStringLiteral("%1 not found").arg(newCopy));
        return 1;
    }
    if (!waitUntilEnded(program)) {
        CompanionArgs::complain(QStringLiteral("%1 is still running").arg(program));
        return 1;
    }

    if (QFileInfo::exists(program))
        QFile::setPermissions(newCopy, QFile::permissions(program));
    // rename() replaces the old file atomically: there is never a moment
    // without a complete program under its name.
    if (!ProgramStart::makeExecutable(newCopy)
        || std::rename(QFile::encodeName(newCopy).constData(), QFile::encodeName(program).constData()) != 0) {
        CompanionArgs::complain(QStringLiteral("cannot replace %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno))));
        QFile::remove(newCopy);
        return 1;
    }
    if (!ProgramStart::startDetached(program, {}, folder)) {
        CompanionArgs::complain(QStringLiteral("cannot start %1").arg(program));
        return 1;
    }
    return 0;
}
