#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>

namespace UserFolders {

namespace {

// An XDG variable counts only with an absolute path; otherwise its default under the home folder.
QString xdgFolder(const char* variable, const QString& underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QFileInfo(value).isAbsolute())
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + underHome);
}

} // namespace

QString baseFolder(Kind kind)
{
    switch (kind) {
    case Kind::Config:
        return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    case Kind::State:
        return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
    case Kind::Data:
        break;
    }
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

} // namespace UserFolders
