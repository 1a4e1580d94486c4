#include "UserFolders.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace UserFolders {

namespace {

// The program's own name among the operator's folders, as its settings store uses it.
const QString ProgramName = QStringLiteral("csadmin");

void makeOwnerOnly(const QString& folder)
{
    if (QFileInfo(folder).isDir() || !QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

bool packageManaged()
{
    return QFileInfo(ProgramFolder::join(ProgramFolder::path(), QStringLiteral("package-managed"))).isFile();
}

QString path(Kind kind)
{
    if (!packageManaged())
        return ProgramFolder::path();
    const QString folder = ProgramFolder::join(baseFolder(kind), ProgramName);
    makeOwnerOnly(folder);
    return folder;
}

} // namespace UserFolders
