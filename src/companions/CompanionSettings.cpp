/*
 * Reads and writes the companions' settings file in the given folder through the profile-file
 * calls: the update server entry and, keyed by program file name, the revision that was rolled
 * back. Each call builds the file's path from the folder again, so nothing is kept between calls
 * and a write is seen by the next read.
 */
#include "CompanionSettings.h"

#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"

namespace CompanionSettings {
namespace {

const QString FileName = QStringLiteral("AutoUpdateV1.ini");
const QString RolledBack = QStringLiteral("RolledBack");
constexpr int ValueBytes = 1024;

QString settingsPath(const QString& folder)
{
    return ProgramFolder::join(folder, FileName);
}

} // namespace

QString server(const QString& folder)
{
    return GetPrivateProfileString(QStringLiteral("AutoUpdate"), QStringLiteral("Server"), QString(), ValueBytes,
                                   settingsPath(folder));
}

std::optional<int> rolledBackRevision(const QString& folder, const QString& fileName)
{
    bool ok = false;
    const int revision =
        GetPrivateProfileString(RolledBack, fileName, QString(), ValueBytes, settingsPath(folder)).toInt(&ok);
    // A missing entry comes back as the empty default, so toInt fails and the answer is nullopt
    // rather than revision 0.
    return ok ? std::optional<int>(revision) : std::nullopt;
}

bool recordRollback(const QString& folder, const QString& fileName, int revision)
{
    return WritePrivateProfileString(RolledBack, fileName, QString::number(revision), settingsPath(folder));
}

} // namespace CompanionSettings
