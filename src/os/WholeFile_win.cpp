#include "WholeFile.h"

#include <QSaveFile>

namespace WholeFile {

// Windows reserves a file's space when it is written, so a full disk fails the write or
// the flush, which are checked; the commit asks the system to flush the file's buffers.
bool syncToDisk(QSaveFile&, QString*)
{
    return true;
}

} // namespace WholeFile
