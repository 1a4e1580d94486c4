/*
 * Keeps program settings in one INI file per application name under a settings folder, read and
 * written with the profile-string functions. The folder is the user's config location unless
 * setRoot has named another, as tests can. GetSetting tells a missing key from a stored empty
 * value. SaveSetting creates the folder and the file and sets the file to owner read and write
 * only.
 */
#include "SettingsStore.h"

#include "ProfileIni.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsStore {
namespace {
QString g_root;
}

void setRoot(const QString& folder)
{
    g_root = folder;
}

QString root()
{
    if (!g_root.isEmpty())
        return g_root;
    // With no root set, a fixed folder under the user's config location is used.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/csadmin");
}

QString filePath(const QString& appName)
{
    // The application name is the program title and may hold a "/".
    QString name = appName;
    // '%' is escaped before '/' so the escapes added for '/' are not escaped again. Example: a/b%c
    // becomes a%2Fb%25c, so two different names never share a file.
    name.replace(QLatin1Char('%'), QLatin1String("%25")).replace(QLatin1Char('/'), QLatin1String("%2F"));
    return root() + QLatin1Char('/') + name + QLatin1String(".ini");
}

} // namespace SettingsStore

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue)
{
    const QString path = SettingsStore::filePath(appName);
    // A unique marker tells a missing key from a stored empty value.
    static const QString missing = QStringLiteral("\x01missing\x01");
    const QString value = GetPrivateProfileString(section, key, missing, 1 << 20, path);
    return value == missing ? defaultValue : value;
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value)
{
    const QString folder = SettingsStore::root();
    // Without the folder nothing can be written, and the save fails.
    if (!QDir().mkpath(folder))
        return false;
    const QString path = SettingsStore::filePath(appName);
    const QByteArray native = QFile::encodeName(path);
    if (!QFile::exists(path)) {
        // O_EXCL with mode 0600 creates the file for its owner alone. If another process has just
        // created it, the open fails and that file is used.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // The mode is set to 0600 again after the write. A failing chmod does not change the result.
    const bool ok = WritePrivateProfileString(section, key, value, path);
    ::chmod(native.constData(), 0600);
    return ok;
}
