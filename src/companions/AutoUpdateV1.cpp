// The updater: AutoUpdateV1.exe "<revision>;<file name>"
//
// Asks the update server for the latest revision of the program <file name>
// beside it (the version file <file name up to its last "."> + "_lastver.txt",
// a decimal number) and, when that is newer than <revision>, downloads the
// program from the server and leaves it in the folder as "New_" + <file name>,
// with its signature as "New_" + <file name> + ".sig" for the file changer to
// check again. The download is kept only when UpdateVerify accepts it: signed
// (when the build has a public key), a version block naming <file name>, of at
// least the announced revision. A revision the file changer had to roll back
// is not fetched again.
// The server is the deployment's update server, or the value of Server in the
// section [AutoUpdate] of AutoUpdateV1.ini beside the updater.
//
// The operator may cancel in the progress window while the files are read:
// the updater then ends without writing anything, and the program starts as it
// is. Nothing is written before everything has arrived, and the window is not
// up (so takes no press) while the new copy is written.
//
// Exit status: 0 when done (updated or nothing newer), 1 when the server could
// not be asked or the download failed or was refused, 2 for a malformed
// argument, 3 when the operator cancelled.

#include "CompanionArgs.h"
#include "CompanionSettings.h"
#include "forms/WindowsOnDemand.h"
#include "os/ProgramFiles.h"
#include "os/ProgramFolder.h"
#include "os/SessionBus.h"
#include "update/UpdateVerify.h"
#include "update/modAutoUpdateV1_Download.h"

#include <QApplication>
#include <QFile>

#include <memory>

using namespace modAutoUpdateV1_Download;

namespace {

constexpr int Cancelled = 3;

int update(int revision, const QString& name)
{
    const QString folder = ProgramFolder::path();
    setUpdateServer(CompanionSettings::server(folder));
    const QString base = UpdateBaseAddress();

    const QString text = ReadUrlText(base + VersionFileName(name));
    if (ProgressPort::cancelled())
        return Cancelled;
    if (text.trimmed().isEmpty()) {
        CompanionArgs::complain(QStringLiteral("no readable version file for %1 at %2").arg(name, base));
        return 1;
    }
    const auto latest = RevisionFromText(text);
    if (!latest || *latest <= revision)
        return 0;
    if (CompanionSettings::rolledBackRevision(folder, name).value_or(-1) >= *latest) {
        CompanionArgs::complain(QStringLiteral("revision %1 of %2 was rolled back; waiting for a newer one")
                                    .arg(*latest)
                                    .arg(name));
        return 0;
    }

    QString failure;
    const auto program = FetchProgram(
        base + name, {name, *latest, ProgramFileVersion(ProgramFolder::join(folder, name))}, &failure);
    if (ProgressPort::cancelled())
        return Cancelled;
    if (!program) {
        CompanionArgs::complain(QStringLiteral("%1 not taken: %2").arg(base + name, failure));
        return 1;
    }
    // The signature goes first: a new copy is never there without its own.
    const QString newCopy = ProgramFolder::join(folder, QStringLiteral("New_") + name);
    const QString signature = UpdateVerify::SignatureName(newCopy);
    const bool written = program->signature.isEmpty()
                             ? !QFile::exists(signature) || QFile::remove(signature)
                             : ProgramFiles::write(signature, program->signature, false);
    if (!written || !ProgramFiles::write(newCopy, program->bytes, true)) {
        CompanionArgs::complain(
            QStringLiteral("cannot write %1: %2").arg(newCopy, ProgramFiles::lastError()));
        QFile::remove(signature);
        return 1;
    }
    return 0;
}

// The words of the command line as the system gives them (on Windows its own wide text, not the
// code page's rendering of it).
QStringList commandLineWords(int& argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    return QCoreApplication::arguments().mid(1);
}

} // namespace

int main(int argc, char** argv)
{
    const auto fields = CompanionArgs::split(commandLineWords(argc, argv));
    bool numeric = false;
    const int revision = fields ? fields->first.trimmed().toInt(&numeric) : 0;
    if (!fields || !numeric || revision < 0 || !CompanionArgs::isPlainFileName(fields->second)) {
        CompanionArgs::complain(QStringLiteral("usage: AutoUpdateV1.exe \"<revision>;<file name>\""));
        return 2;
    }
    // The toolkit and the progress window are made when a download first has something to show.
    // Most runs find nothing newer and end within a few milliseconds: they connect to no display
    // and load no fonts (the toolkit reads the whole font configuration again only to let it go
    // when it ends, which cost such a run more than its check did).
    std::unique_ptr<QApplication> app;
    ProgressWindowOnDemand progress([&] {
        if (app)
            return;
        // A session without a message bus gets none started for this program's windows.
        SessionBus::noneWhereAbsent();
        app = std::make_unique<QApplication>(argc, argv);
    });
    ProgressPort::setPort(&progress);
    const int status = update(revision, fields->second);
    ProgressPort::setPort(nullptr);
    return status;
}
