#include "WholeFile.h"

#include <QFile>
#include <QSaveFile>

#include <utility>

namespace WholeFile {

// What differs between the platforms: making the written bytes durable.
bool syncToDisk(QSaveFile& file, QString* error);

namespace {

std::function<bool(const QString&)> g_readFailure;

bool failed(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

ReadResult read(const QString& path, QByteArray& bytes, QString* error)
{
    bytes.clear();
    QFile file(path);
    if (g_readFailure && g_readFailure(path) && file.exists()) {
        failed(error, QStringLiteral("Permission denied"));
        return ReadResult::Failed;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return ReadResult::Missing;
        failed(error, file.errorString());
        return ReadResult::Failed;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        failed(error, file.errorString());
        bytes.clear();
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

bool write(const QString& path, const QByteArray& bytes, QString* error,
           const std::function<bool(QSaveFile&)>& prepare)
{
    // QSaveFile keeps small writes in its buffer and, at commit, renames even when the
    // flush of that buffer failed; so the flush is checked here before the commit.
    // Returning without a commit removes the temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failed(error, file.errorString());
    if (prepare && !prepare(file))
        return failed(error, file.errorString());
    if (!syncToDisk(file, error))
        return false;
    if (!file.commit())
        return failed(error, file.errorString());
    return true;
}

void setReadFailure(std::function<bool(const QString& path)> fails)
{
    g_readFailure = std::move(fails);
}

} // namespace WholeFile
