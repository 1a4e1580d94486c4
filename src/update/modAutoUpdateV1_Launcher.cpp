#include "modAutoUpdateV1_Launcher.h"

#include "Deployment.h"
#include "FileChangerLock.h"
#include "modAutoUpdateV1_Download.h"
#include "modWaitProc.h"
#include "forms/Dialogs.h"
#include "os/ProcessWait.h"
#include "os/ProgramFiles.h"
#include "os/ProgramFolder.h"
#include "os/ProgramStart.h"
#include "os/UserFolders.h"
#include "forms/ProgressPort.h"
#include "forms/ErrorBox.h"
#include "util/Val.h"
#include "modFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <cstdlib>

using namespace modAutoUpdateV1_Download;

namespace modAutoUpdateV1_Launcher {
namespace {

const QString UpdaterName = QStringLiteral("AutoUpdateV1.exe");
const QString FileChangerName = QStringLiteral("filechanger.exe");
const QString NewPrefix = QStringLiteral("New_");
const QString ModuleName = QStringLiteral("modAutoUpdateV1_Launcher");

std::function<void()> g_endProgram;

void endProgram()
{
    if (g_endProgram)
        g_endProgram();
    else
        std::exit(0);
}

// The update check runs before Main records the program title, and its boxes
// carry that title all the same.
void showBox(const QString& text, Dialogs::Icon icon = Dialogs::Icon::None)
{
    Dialogs::Box box;
    box.text = text;
    box.caption = UpdateCaption();
    box.icon = icon;
    Dialogs::show(box);
}

void reportError(int number, const QString& description, const QString& procedure)
{
    showBox(ProcErrorText(number, description, procedure, ModuleName));
}

// The old program the file changer keeps until the new one has proven itself
// stays behind when the file changer was ended before it could remove it. It
// goes once this program runs and no file changer is at work.
void removeLeftOldCopy(const QString& folder, const QString& fileName)
{
    const QString oldCopy = ProgramFolder::join(folder, QStringLiteral("Old_") + fileName);
    if (!QFileInfo::exists(oldCopy))
        return;
    QLockFile lock(FileChangerLock::path(folder));
    if (FileChangerLock::tryTake(lock))
        QFile::remove(oldCopy);
}

bool isOrdinaryFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

// The running executable's file name as the folder spells it: the exact name
// when it is there, otherwise the one entry that differs only in letter case.
QString programFileInFolder(const QString& folder)
{
    const QString name = QFileInfo(ProgramFolder::executablePath()).fileName();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    if (files.contains(name))
        return name;
    for (const QString& file : files) {
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return file;
    }
    return {};
}

// The text after the last "." of the short version number: "0" for a missing
// updater, empty or not a number for one without version information.
QString localRevision(const QString& path)
{
    if (!isOrdinaryFile(path))
        return QStringLiteral("0");
    const QString number = modFile::GetFileVerNum(path, true, true);
    return number.mid(number.lastIndexOf(QLatin1Char('.')) + 1);
}

QString trimmedSpaces(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

void setEndProgram(std::function<void()> end)
{
    g_endProgram = std::move(end);
}

int ProgramRevision()
{
    return ProgramFileRevision(ProgramFolder::executablePath()).value_or(Deployment::VersionRevision);
}

QString UpdaterParameters(int revision, const QString& fileName)
{
    // A file name holds no quote on Windows, and the updater refuses one that does.
    return QLatin1Char('"') + QString::number(revision) + QLatin1Char(';') + fileName + QLatin1Char('"');
}

bool AutoUpdaterSelfUpdate()
{
    const QString folder = ProgramFolder::path();
    const QString localPath = ProgramFolder::join(folder, UpdaterName);
    const QString local = localRevision(localPath);
    const QString base = UpdateBaseAddress();

    const QString text = ReadUrlText(base + VersionFileName(UpdaterName));
    // The operator chose to go on without this update: nothing to report.
    if (ProgressPort::cancelled())
        return false;
    if (trimmedSpaces(text).isEmpty()) {
        showBox(UpdaterName + QStringLiteral("의 최신버전 정보를 읽어올 수 없습니다!"), Dialogs::Icon::Critical);
        return false;
    }
    qint32 latest = 0;
    if (const auto revision = RevisionFromText(text))
        latest = *revision;
    else
        reportError(6, QStringLiteral("Overflow"), QStringLiteral("AutoUpdaterSelfUpdate"));

    if (Val(local) >= latest)
        return true;
    // Both companions come from the same release as the version file, and each must be newer
    // than the copy it replaces by its whole version, not only by the revision announced: an
    // older release's companion, signed all the same, never takes a newer one's place. Neither
    // is written before both have been fetched, so a cancelled update leaves the folder as it
    // was and the next start asks again; a file changer that fails to arrive or is refused still
    // lets the new updater in.
    const QString fileChangerPath = ProgramFolder::join(folder, FileChangerName);
    const auto updater =
        FetchProgram(base + UpdaterName, {UpdaterName, latest, ProgramFileVersion(localPath)});
    if (!updater)
        return false;
    const auto fileChanger =
        FetchProgram(base + FileChangerName, {FileChangerName, latest, ProgramFileVersion(fileChangerPath)});
    if (ProgressPort::cancelled() || !ProgramFiles::write(localPath, updater->bytes, true))
        return false;
    return fileChanger && ProgramFiles::write(fileChangerPath, fileChanger->bytes, true);
}

void RunAutoUpdate(bool skipSelfCheck, const std::function<void()>& whileUpdating)
{
    // The package manager updates what it installed: nothing is fetched, run or asked here.
    if (UserFolders::packageManaged())
        return;
    if (!skipSelfCheck && !AutoUpdaterSelfUpdate())
        return;

    const QString folder = ProgramFolder::path();
    const QString updater = ProgramFolder::join(folder, UpdaterName);
    const QString fileName = programFileInFolder(folder);
    if (fileName.isEmpty())
        return;
    removeLeftOldCopy(folder, fileName);

    modWaitProc::RunAndWait(updater, 0, UpdaterParameters(ProgramRevision(), fileName), folder, false, false,
                            whileUpdating);
    if (!isOrdinaryFile(ProgramFolder::join(folder, NewPrefix + fileName)))
        return;

    const QString fileChanger = ProgramFolder::join(folder, FileChangerName);
    if (isOrdinaryFile(fileChanger)) {
        // Ending the program while nothing replaces it would leave the desk
        // without a program at every start; carry on with this copy instead.
        // The file changer waits for this very process to end.
        QProcessEnvironment handOver;
        handOver.insert(QString::fromLatin1(ProcessWait::HandOverVariable), ProcessWait::thisProcess());
        if (!ProgramStart::startDetached(fileChanger, {fileName + QLatin1Char(';') + NewPrefix + fileName}, folder,
                                         handOver, ProgramStart::Show::Minimized)) {
            reportError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("RunAutoUpdate"));
            return;
        }
        endProgram();
        return;
    }

    showBox(QStringLiteral("파일교체 프로그램을 찾을 수 없습니다.\r\n\r\n") + fileChanger);
    ProgramStart::openFolderView(folder);
    endProgram();
}

} // namespace modAutoUpdateV1_Launcher
