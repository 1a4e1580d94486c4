// A small program that updates itself the way the real one does: it runs the
// update check first, and only when that returns does it note, in started.log
// beside it, the revision it runs as. Built with E2E_FAILS_AT_START it only
// notes its revision in failed.log and ends with a failure. Message boxes go to boxes.log. The
// update server comes from the updater's own setting file, so the program and
// its updater ask the same server.
#include "forms/Dialogs.h"
#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"
#include "update/modAutoUpdateV1_Download.h"
#include "update/modAutoUpdateV1_Launcher.h"

#include <QCoreApplication>
#include <QFile>

namespace {

void appendLine(const QString& name, const QString& line)
{
    QFile log(ProgramFolder::join(ProgramFolder::path(), name));
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

class LoggedDialogs : public Dialogs::Port
{
public:
    Dialogs::Answer show(const Dialogs::Box& box) override
    {
        appendLine(QStringLiteral("boxes.log"), box.text);
        return box.defaultButton;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
#ifdef E2E_FAILS_AT_START
    appendLine(QStringLiteral("failed.log"), QString::number(modAutoUpdateV1_Launcher::ProgramRevision()));
    return 1;
#endif
    LoggedDialogs dialogs;
    Dialogs::setPort(&dialogs);
    const QString folder = ProgramFolder::path();
    modAutoUpdateV1_Download::setUpdateServer(GetPrivateProfileString(
        "AutoUpdate", "Server", "", 1024, ProgramFolder::join(folder, QStringLiteral("AutoUpdateV1.ini"))));

    modAutoUpdateV1_Launcher::RunAutoUpdate(false);

    appendLine(QStringLiteral("started.log"), QString::number(modAutoUpdateV1_Launcher::ProgramRevision()));
    Dialogs::setPort(nullptr);
    return 0;
}
