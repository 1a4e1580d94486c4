#include "WholeFile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace WholeFile {

// A file system that allocates late reports a full disk here rather than at the write.
bool syncToDisk(QSaveFile& file, QString* error)
{
    int rc = 0;
    do {
        rc = ::fsync(file.handle());
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace WholeFile
