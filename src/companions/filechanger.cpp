// The file changer: filechanger.exe "<file>;New_<file>"
//
// Waits until no process runs <file> of its own folder any more and checks the
// new copy with UpdateVerify: signed (New_<file>.sig, when the build has a
// public key), a version block naming <file>, newer than the old program. A
// copy that fails is removed and the old program started again.
//
// Otherwise the old program is kept as "Old_" + <file>, the new copy takes its
// place in one step (with the old file's permissions, executable) and is
// started. When it cannot start or ends within a few seconds with a failure,
// the old program is put back and started, and its revision is recorded in
// AutoUpdateV1.ini so that the updater does not fetch it again. The old copy
// is removed only once the new program has proven itself.
//
// Exit status: 0 when the program was replaced and started, 1 when it was not
// (the new copy is missing or refused, the program did not end in time, the
// replacement failed, or the new program failed and was rolled back), 2 for a
// malformed argument.

#include "CompanionArgs.h"
#include "CompanionSettings.h"
#include "platform/ProgramFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramStart.h"
#include "update/UpdateVerify.h"
#include "update/modAutoUpdateV1_Download.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// The program ends right after starting us; this only covers a slow exit.
constexpr int EndWaitSeconds = 60;
constexpr int PollMilliseconds = 100;
// A new program that is still running after this long has started well.
constexpr int StayUpMilliseconds = 5000;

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
    Change(const QString& folder, const QString& name)
        : m_folder(folder), m_name(name), m_program(ProgramFolder::join(folder, name)),
          m_newCopy(ProgramFolder::join(folder, QStringLiteral("New_") + name)),
          m_signature(UpdateVerify::SignatureName(m_newCopy)),
          m_oldCopy(ProgramFolder::join(folder, QStringLiteral("Old_") + name))
    {
    }

    int run()
    {
        if (!waitUntilEnded(m_program)) {
            CompanionArgs::complain(QStringLiteral("%1 is still running").arg(m_program));
            return 1;
        }
        if (!QFileInfo(m_newCopy).isFile()) {
            CompanionArgs::complain(QStringLiteral("%1 not found").arg(m_newCopy));
            return startOld();
        }
        const auto oldRevision = modAutoUpdateV1_Download::ProgramFileRevision(m_program);
        const auto bytes = readFile(m_newCopy);
        const UpdateVerify::Refusal refusal = UpdateVerify::checkProgram(
            bytes.value_or(QByteArray()), readFile(m_signature), {m_name, oldRevision.value_or(-1) + 1});
        if (refusal != UpdateVerify::Refusal::None)
            return discard(UpdateVerify::describe(refusal));
        const int newRevision = modAutoUpdateV1_Download::ProgramFileRevision(m_newCopy).value_or(0);

        const bool hadProgram = QFileInfo::exists(m_program);
        if (hadProgram) {
            if (!ProgramFiles::copy(m_program, m_oldCopy))
                return discard(QStringLiteral("cannot keep the old program: ") + ProgramFiles::lastError());
            QFile::setPermissions(m_newCopy, QFile::permissions(m_program));
        }
        // The rename replaces the old file atomically: there is never a moment
        // without a complete program under its name.
        if (!ProgramStart::makeExecutable(m_newCopy) || !ProgramFiles::replace(m_newCopy, m_program)) {
            const QString error = ProgramFiles::lastError();
            QFile::remove(m_oldCopy);
            return discard(QStringLiteral("cannot replace %1: %2").arg(m_program, error));
        }
        QFile::remove(m_signature);

        const auto watched = ProgramStart::startAndWatch(m_program, {}, m_folder, StayUpMilliseconds);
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
        CompanionSettings::recordRollback(m_folder, m_name, newRevision);
        if (!hadProgram)
            return 1;
        if (!ProgramFiles::replace(m_oldCopy, m_program)) {
            CompanionArgs::complain(QStringLiteral("cannot put %1 back: %2").arg(m_oldCopy, ProgramFiles::lastError()));
            return 1;
        }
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
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto fields = CompanionArgs::split(app.arguments().mid(1));
    if (!fields || !CompanionArgs::isPlainFileName(fields->first)
        || fields->second != QStringLiteral("New_") + fields->first) {
        CompanionArgs::complain(QStringLiteral("usage: filechanger.exe \"<file>;New_<file>\""));
        return 2;
    }
    return Change(ProgramFolder::path(), fields->first).run();
}
