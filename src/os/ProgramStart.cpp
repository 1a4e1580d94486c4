/*
 * Holds the platform-independent parts of starting programs: a detached start with the system
 * environment plus extras, a folder-view opener that tests can replace, and the mapping of read
 * bits to execute bits. The show request goes through the platform's askToShow before the
 * environment is handed to the process.
 */
#include "ProgramStart.h"

#include <QProcess>

namespace ProgramStart {
namespace {
std::function<bool(const QString&)> g_folderViewOverride;
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                   const QProcessEnvironment& extra, Show show)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // extra is inserted after the system environment, so its variables override those of the same
    // name.
    environment.insert(extra);
    // askToShow may remove or add the show variable in environment, so it must run before
    // setProcessEnvironment.
    askToShow(process, environment, show);
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

bool openFolderView(const QString& folder)
{
    if (g_folderViewOverride)
        return g_folderViewOverride(folder);
    return openWithShell(folder);
}

void setFolderViewOverride(std::function<bool(const QString&)> opener)
{
    g_folderViewOverride = std::move(opener);
}

QFile::Permissions executablePermissions(QFile::Permissions permissions)
{
    // Owner read gives both ExeOwner and ExeUser; for example, 0644 becomes 0755.
    if (permissions & QFile::ReadOwner)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (permissions & QFile::ReadGroup)
        permissions |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther)
        permissions |= QFile::ExeOther;
    return permissions;
}

} // namespace ProgramStart
