/*
 * Appends bytes through POSIX open, write and close, creating the file with owner-only
 * permissions. The first errno met is mapped to a Failure.
 */
#include "FileAppend.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAppend {
namespace {

Failure failureFrom(int err)
{
    switch (err) {
    case 0:
        return Failure::None;
    case ENOENT:
    case ENOTDIR:
        return Failure::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return Failure::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
        return Failure::DiskFull;
    default:
        return Failure::Other;
    }
}

} // namespace

Failure append(const QString& path, const QByteArray& bytes)
{
    int err = 0;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
    } else {
        // A file that an earlier build left readable to others is narrowed before it grows.
        struct stat st {};
        // Only the owner bits are kept, so mode 0644 becomes 0600. The result of fchmod is not
        // checked, and the write goes on.
        if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
            ::fchmod(fd, st.st_mode & 0700);
        const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
        // A short write that sets no errno of its own is counted as a full disk.
        if (written != bytes.size())
            err = written < 0 ? errno : ENOSPC;
        // A close error is reported only when the write went fine, so the caller sees the first
        // failure.
        if (::close(fd) != 0 && err == 0)
            err = errno;
    }
    return failureFrom(err);
}

} // namespace FileAppend
