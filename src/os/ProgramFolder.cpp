/*
 * Finds the program's folder, from a test override when one is set and otherwise from the
 * executable's path, and joins names onto folders with '/'.
 */
#include "ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace ProgramFolder {
namespace {
QString g_override;
}

QString path()
{
    if (!g_override.isEmpty())
        return g_override;
    return QFileInfo(executablePath()).absolutePath();
}

void setOverride(const QString& folder)
{
    g_override = folder;
    // Trailing slashes are chopped but a lone "/" is kept, so "/tmp/x//" becomes "/tmp/x".
    while (g_override.size() > 1 && g_override.endsWith(QLatin1Char('/')))
        g_override.chop(1);
}

QString join(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace ProgramFolder
