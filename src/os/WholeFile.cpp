/*
 * Reads a whole file into memory and tells a file that is missing apart from one that exists but
 * could not be read. Tests can make chosen paths fail through a predicate kept in g_readFailure.
 */
#include "WholeFile.h"

#include <QFile>

#include <utility>

// Reading is the same on both platforms; writing and replacing are not
// (WholeFile_linux.cpp, WholeFile_win.cpp).

namespace WholeFile {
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
    // The test failure applies only to a file that exists, so a missing path still reports
    // Missing.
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
    // A read that fails partway clears the partial bytes, so Failed never comes with part of a
    // file.
    if (file.error() != QFileDevice::NoError) {
        failed(error, file.errorString());
        bytes.clear();
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

void setReadFailure(std::function<bool(const QString& path)> fails)
{
    g_readFailure = std::move(fails);
}

} // namespace WholeFile
