/*
 * On Linux, gives the executable's path from /proc/self/exe with links resolved, or empty when it
 * cannot be resolved.
 */
#include "ProgramFolder.h"

#include <QFileInfo>

namespace ProgramFolder {

QString executablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace ProgramFolder
