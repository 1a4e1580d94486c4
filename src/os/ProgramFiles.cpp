/*
 * Wraps WholeFile's whole-file write, replace and read with the program folder's permission rules
 * and one shared error slot. Each function calls WholeFile with a local error text. On failure,
 * done() or failed() copies that text into g_lastError, so lastError() reports the latest failure
 * even after later successes. write can hand WholeFile a callback that sets execute bits on the
 * temporary file. copy reads the source whole and hands over a callback that gives the temporary
 * file the source's permissions.
 */
#include "ProgramFiles.h"

#include "ProgramStart.h"
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace ProgramFiles {
namespace {

// A success never clears this, so it keeps the reason of the most recent failure.
QString g_lastError;

bool failed(const QString& error)
{
    g_lastError = error;
    return false;
}

bool done(bool succeeded, const QString& error)
{
    // Short-circuits: a success leaves g_lastError untouched, and a failure records error and
    // still returns false.
    return succeeded || failed(error);
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, bool executable)
{
    std::function<bool(QFileDevice&)> prepare;
    if (executable) {
        prepare = [&path](QFileDevice& file) {
            // Applies to the temporary file: the program appears runnable.
            QFile::Permissions permissions = file.permissions();
            // An existing target's permissions replace the temporary file's, so rewriting a
            // program keeps its mode, with execute bits added only where read bits are set.
            if (QFileInfo::exists(path))
                permissions = QFile::permissions(path);
            return file.setPermissions(ProgramStart::executablePermissions(permissions));
        };
    }
    QString error;
    const bool written = WholeFile::write(path, bytes, &error, prepare);
    return done(written, error);
}

bool replace(const QString& from, const QString& to)
{
    QString error;
    const bool replaced = WholeFile::replace(from, to, &error);
    return done(replaced, error);
}

bool copy(const QString& from, const QString& to)
{
    // Whole, through a temporary file: the copy is complete and on the disk, or
    // `to` is as it was.
    QByteArray bytes;
    QString error;
    if (WholeFile::read(from, bytes, &error) != WholeFile::ReadResult::Read)
        return failed(error.isEmpty() ? QStringLiteral("%1 not found").arg(from) : error);
    const QFile::Permissions permissions = QFile::permissions(from);
    const bool written = WholeFile::write(to, bytes, &error,
                                          [permissions](QFileDevice& file) { return file.setPermissions(permissions); });
    return done(written, error);
}

QString lastError()
{
    return g_lastError;
}

} // namespace ProgramFiles
