// The updater: AutoUpdateV1.exe "<revision>;<file name>"
//
// Asks the update server for the latest revision of the program <file name>
// beside it (the version file <file name up to its last "."> + "_lastver.txt",
// a decimal number) and, when that is newer than <revision>, downloads the
// program from the server and leaves it in the folder as "New_" + <file name>.
// The server is the deployment's update server, or the value of Server in the
// section [AutoUpdate] of AutoUpdateV1.ini beside the updater.
//
// Exit status: 0 when done (updated or nothing newer), 1 when the server could
// not be asked or the download failed, 2 for a malformed argument.

#include "CompanionArgs.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramStart.h"
#include "update/modAutoUpdateV1_Download.h"

#include <QCoreApplication>
#include <QFile>

using namespace modAutoUpdateV1_Download;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto fields = CompanionArgs::split(app.arguments().mid(1));
    bool numeric = false;
    const int revision = fields ? fields->first.trimmed().toInt(&numeric) : 0;
    if (!fields || !numeric || revision < 0 || !CompanionArgs::isPlainFileName(fields->second)) {
        CompanionArgs::complain(QStringLiteral("usage: AutoUpdateV1.exe \"<revision>;<file name>\""));
        return 2;
    }
    const QString name = fields->second;
    const QString folder = ProgramFolder::path();
    setUpdateServer(GetPrivateProfileString(QStringLiteral("AutoUpdate"), QStringLiteral("Server"), QString(), 1024,
                                            ProgramFolder::join(folder, QStringLiteral("AutoUpdateV1.ini"))));
    const QString base = UpdateBaseAddress();

    const QString text = ReadUrlText(base + VersionFileName(name));
    if (text.trimmed().isEmpty()) {
        CompanionArgs::complain(QStringLiteral("no version file for %1 at %2").arg(name, base));
        return 1;
    }
    const auto latest = RevisionFromText(text);
    if (!latest || *latest <= revision)
        return 0;

    const QString newCopy = ProgramFolder::join(folder, QStringLiteral("New_") + name);
    if (!DownloadFile(base + name, newCopy)) {
        CompanionArgs::complain(QStringLiteral("download of %1 failed").arg(base + name));
        return 1;
    }
    // A copy older than announced would be replaced again at every start.
    if (ProgramFileRevision(newCopy).value_or(-1) < *latest) {
        QFile::remove(newCopy);
        CompanionArgs::complain(QStringLiteral("%1 on the server is not revision %2").arg(name).arg(*latest));
        return 1;
    }
    if (!ProgramStart::makeExecutable(newCopy)) {
        QFile::remove(newCopy);
        CompanionArgs::complain(QStringLiteral("cannot make %1 executable").arg(newCopy));
        return 1;
    }
    return 0;
}
