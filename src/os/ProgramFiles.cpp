#include "ProgramFiles.h"

#include "ProgramStart.h"
#include "WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <functional>
#include <system_error>

namespace ProgramFiles {
namespace {

QString g_lastError;

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

bool failed(const QString& error)
{
    g_lastError = error;
    return false;
}

bool done(const std::error_code& error)
{
    if (error)
        return failed(QString::fromLocal8Bit(error.message()));
    return true;
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, bool executable)
{
    std::function<bool(QSaveFile&)> prepare;
    if (executable) {
        prepare = [&path](QSaveFile& file) {
            // Applies to the temporary file: the program appears runnable.
            QFile::Permissions permissions = file.permissions();
            if (QFileInfo::exists(path))
                permissions = QFile::permissions(path);
            return file.setPermissions(ProgramStart::executablePermissions(permissions));
        };
    }
    QString error;
    if (!WholeFile::write(path, bytes, &error, prepare))
        return failed(error);
    return true;
}

bool replace(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    return done(error);
}

bool copy(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::copy_file(nativePath(from), nativePath(to), std::filesystem::copy_options::overwrite_existing,
                               error);
    return done(error);
}

QString lastError()
{
    return g_lastError;
}

} // namespace ProgramFiles
