#include "UserFolders.h"

#include <QStandardPaths>

namespace UserFolders {

// Windows has no package manager that installs the program; should one, every kind of file goes
// to the operator's local application data.
QString baseFolder(Kind)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace UserFolders
