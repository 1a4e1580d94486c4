#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WholeFile {
namespace {

bool failed(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool failedWithErrno(QString* error, const char* what)
{
    return failed(error, QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
}

int syncDescriptor(int fd)
{
    int rc = 0;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// A rename is on the disk only once its folder is: until then a power cut can bring
// back the old name, or a mix of old and new files of a folder.
bool syncFolder(const QString& path, QString* error)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failedWithErrno(error, "cannot open the folder to sync it");
    const int rc = syncDescriptor(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    // A file system that cannot sync a folder (EINVAL) keeps its renames another way.
    if (rc != 0 && errno != EINVAL)
        return failedWithErrno(error, "cannot sync the folder");
    return true;
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, QString* error,
           const std::function<bool(QFileDevice&)>& prepare)
{
    // QSaveFile keeps small writes in its buffer and, at commit, renames even when the
    // flush of that buffer or the sync failed; so both are checked here before the
    // commit. Returning without a commit removes the temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failed(error, file.errorString());
    if (prepare && !prepare(file))
        return failed(error, file.errorString());
    // A file system that allocates late reports a full disk here rather than at the write.
    if (syncDescriptor(file.handle()) != 0)
        return failedWithErrno(error, "cannot sync the file");
    if (!file.commit())
        return failed(error, file.errorString());
    return syncFolder(path, error);
}

bool writeOwnerOnly(const QString& path, const QByteArray& bytes, QString* error)
{
    // QSaveFile makes its temporary file owner-only when the target exists, and gives it the
    // target's mode only then: so the target is there, with mode 0600, before anything is written.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool created = fd >= 0;
    if (created)
        ::close(fd);
    else if (errno != EEXIST)
        return failedWithErrno(error, "cannot create the file");
    else if (::chmod(native.constData(), 0600) != 0)
        return failedWithErrno(error, "cannot make the file its owner's only");
    const bool written = write(path, bytes, error, [](QFileDevice& file) {
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    if (!written && created)
        ::unlink(native.constData());
    return written;
}

bool replace(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return failedWithErrno(error, "cannot rename");
    const QString fromFolder = QFileInfo(from).absolutePath();
    if (fromFolder != QFileInfo(to).absolutePath() && !syncFolder(from, error))
        return false;
    return syncFolder(to, error);
}

} // namespace WholeFile
