/*
 * Replaces a program of its folder with the New_ copy, driven by one Change object whose
 * constructor derives every path (program, new copy, its signature, Old_ backup) from the folder
 * and name once. Change::run goes strictly in order: take the folder lock, wait for the old
 * program to end, verify the new copy's bytes, call the checked hook, back up the old program,
 * write the checked bytes over it, then start and watch the result. Every path that does not end
 * in a started new program goes through discard or startOld, which restart the old program when
 * there is one. A failed new program is recorded as rolled back before the backup is moved back.
 */
#include "FileChange.h"

#include "CompanionArgs.h"
#include "CompanionSettings.h"
#include "os/ProcessWait.h"
#include "os/ProgramFiles.h"
#include "os/ProgramFolder.h"
#include "os/ProgramStart.h"
#include "update/VersionBlock.h"
#include "update/FileChangerLock.h"
#include "update/UpdateVerify.h"
#include "update/modAutoUpdateV1_Download.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <optional>

namespace FileChange {
namespace {

// The program ends right after starting us; this only covers a slow exit.
constexpr int EndWaitSeconds = 60;
constexpr int PollMilliseconds = 100;
// A new program that is still running after this long has started well.
constexpr int StayUpMilliseconds = 5000;

// The process that started us, when it said who it is, and then whatever else
// runs the program from this folder.
bool waitUntilEnded(const QString& program)
{
    // One deadline covers both waits, so the whole wait is at most 60 seconds, not 60 for each
    // stage.
    const QDeadlineTimer deadline(EndWaitSeconds * 1000);
    const QString handedOver = qEnvironmentVariable(ProcessWait::HandOverVariable);
    // Only a timed-out wait for the handed-over process fails here; any other outcome still goes
    // on to the polling loop.
    if (!handedOver.isEmpty()
        && ProcessWait::waitFor(handedOver, static_cast<int>(deadline.remainingTime())) == ProcessWait::Ended::TimedOut)
        return false;
    while (ProgramStart::isRunning(program)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(PollMilliseconds);
    }
    return true;
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

class Change
{
public:
    Change(const QString& folder, const QString& name, const Hooks& hooks)
        : m_folder(folder), m_name(name), m_program(ProgramFolder::join(folder, name)),
          m_newCopy(ProgramFolder::join(folder, QStringLiteral("New_") + name)),
          m_signature(UpdateVerify::SignatureName(m_newCopy)),
          m_oldCopy(ProgramFolder::join(folder, QStringLiteral("Old_") + name)), m_hooks(hooks)
    {
    }

    int run()
    {
        // The lock lives until run returns, so it is held through the install and any rollback and
        // restart.
        QLockFile lock(FileChangerLock::path(m_folder));
        if (!FileChangerLock::tryTake(lock)) {
            CompanionArgs::complain(QStringLiteral("another file changer is at work in %1").arg(m_folder));
            return 1;
        }
        if (!waitUntilEnded(m_program)) {
            CompanionArgs::complain(QStringLiteral("%1 is still running").arg(m_program));
            return 1;
        }
        if (!QFileInfo(m_newCopy).isFile()) {
            CompanionArgs::complain(QStringLiteral("%1 not found").arg(m_newCopy));
            return startOld();
        }
        // Newer than the program it replaces by the whole version, not only by its last number.
        const auto oldVersion = modAutoUpdateV1_Download::ProgramFileVersion(m_program);
        // An unreadable copy is passed on as empty bytes; the signature stays an optional so a
        // missing file is not mistaken for an empty one.
        const QByteArray bytes = readFile(m_newCopy).value_or(QByteArray());
        const UpdateVerify::Refusal refusal =
            UpdateVerify::checkProgram(bytes, readFile(m_signature), {m_name, 0, oldVersion});
        if (refusal != UpdateVerify::Refusal::None)
            return discard(UpdateVerify::describe(refusal));
        // Used only for the failure message and the rollback record; 0 when the version block
        // gives no revision.
        const int newRevision = UpdateVerify::BlockRevision(VersionBlock::fromBytes(bytes)).value_or(0);
        if (m_hooks.checked)
            m_hooks.checked();

        // Without an old program there is no backup, and nothing to put back or restart on a
        // failure.
        const bool hadProgram = QFileInfo::exists(m_program);
        if (hadProgram && !ProgramFiles::copy(m_program, m_oldCopy))
            return discard(QStringLiteral("cannot keep the old program: ") + ProgramFiles::lastError());
        // Written beside the program and renamed over it: there is never a
        // moment without a complete program under its name.
        if (!ProgramFiles::write(m_program, bytes, true)) {
            const QString error = ProgramFiles::lastError();
            // The program under its name is unchanged after a failed write, so the backup is no
            // longer needed.
            QFile::remove(m_oldCopy);
            return discard(QStringLiteral("cannot replace %1: %2").arg(m_program, error));
        }
        // The installed bytes are the checked ones already in memory, so the copy and its
        // signature can go now.
        QFile::remove(m_newCopy);
        QFile::remove(m_signature);

        const auto watched = ProgramStart::startAndWatch(m_program, {}, m_folder, StayUpMilliseconds);
        // A program still running after five seconds and one that has ended both count as started;
        // any other outcome rolls back.
        if (watched == ProgramStart::Watched::Running || watched == ProgramStart::Watched::Ended) {
            QFile::remove(m_oldCopy);
            return 0;
        }
        CompanionArgs::complain(QStringLiteral("revision %1 of %2 %3; rolling back")
                                    .arg(newRevision)
                                    .arg(m_name,
                                         watched == ProgramStart::Watched::NotStarted
                                             ? QStringLiteral("cannot start")
                                             : QStringLiteral("failed at once")));
        // Recorded before the backup is moved back, so the revision is kept from being fetched
        // again even when that move fails; the write's result is not checked.
        CompanionSettings::recordRollback(m_folder, m_name, newRevision);
        if (!hadProgram)
            return 1;
        if (!ProgramFiles::replace(m_oldCopy, m_program)) {
            CompanionArgs::complain(QStringLiteral("cannot put %1 back: %2").arg(m_oldCopy, ProgramFiles::lastError()));
            return 1;
        }
        // The status of the restart does not change the answer: the change itself failed.
        startOld();
        return 1;
    }

private:
    // The new copy is not used: it goes, and the old program runs on.
    int discard(const QString& why)
    {
        CompanionArgs::complain(QStringLiteral("%1 not used: %2").arg(m_newCopy, why));
        QFile::remove(m_newCopy);
        QFile::remove(m_signature);
        return startOld();
    }

    int startOld()
    {
        // Always 1, so every failing path of run can return it directly; with no program file
        // nothing is started.
        if (QFileInfo::exists(m_program) && !ProgramStart::startDetached(m_program, {}, m_folder))
            CompanionArgs::complain(QStringLiteral("cannot start %1").arg(m_program));
        return 1;
    }

    QString m_folder;
    QString m_name;
    QString m_program;
    QString m_newCopy;
    QString m_signature;
    QString m_oldCopy;
    Hooks m_hooks;
};

} // namespace

int run(const QString& folder, const QString& name, const Hooks& hooks)
{
    // One Change per call: its paths and hooks serve a single run.
    return Change(folder, name, hooks).run();
}

} // namespace FileChange
