/*
 * Writes, renames and copies files for the rest of the program. Each function reports failure as
 * false and keeps the message in one file-wide string that lastError() returns. write() goes
 * through a save file, so the target either gets all the bytes or stays as it was. replace() and
 * copy() use std::filesystem with error codes, so they never throw. A success does not clear the
 * stored message, so lastError() only means something right after a false.
 */
#include "ProgramFiles.h"

#include "ProgramStart.h"

#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace ProgramFiles {
namespace {

// Message of the latest failure of any function here; one value shared by all callers, not kept
// per thread.
QString g_lastError;

std::filesystem::path nativePath(const QString& path)
{
    // Hands the name over as UTF-16 and leaves the conversion to the native form to the filesystem
    // library.
    return std::filesystem::path(path.toStdU16String());
}

bool failed(const QString& error)
{
    g_lastError = error;
    return false;
}

// Turns an error code into the common result: false with the code's message recorded when it is
// set, true otherwise.
bool done(const std::error_code& error)
{
    if (error)
        return failed(QString::fromLocal8Bit(error.message()));
    return true;
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, bool executable)
{
    QSaveFile file(path);
    // A short write counts as failure. The save file is then dropped without commit, so an
    // existing file at path is left untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return failed(file.errorString());
    if (executable) {
        // Applies to the temporary file: the program appears runnable.
        QFile::Permissions permissions = file.permissions();
        // An existing target keeps its own permission bits as the base, so replacing it does not
        // change who may read it. A new file starts from the temporary file's bits.
        if (QFileInfo::exists(path))
            permissions = QFile::permissions(path);
        if (!file.setPermissions(ProgramStart::executablePermissions(permissions)))
            return failed(file.errorString());
    }
    // Only the commit puts the written file in place of path; every earlier failure leaves the
    // target unchanged.
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

bool replace(const QString& from, const QString& to)
{
    std::error_code error;
    // Renames over an existing target where the platform allows it; a failure sets the error code
    // rather than throwing.
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    return done(error);
}

bool copy(const QString& from, const QString& to)
{
    std::error_code error;
    // overwrite_existing lets the copy replace a target that exists; without it copy_file fails on
    // one.
    std::filesystem::copy_file(nativePath(from), nativePath(to), std::filesystem::copy_options::overwrite_existing,
                               error);
    return done(error);
}

QString lastError()
{
    return g_lastError;
}

} // namespace ProgramFiles
