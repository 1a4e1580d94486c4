#pragma once
// Appending to a file: open (created when missing), append, close, each time.

#include <QByteArray>
#include <QString>

namespace FileAppend {

enum class Failure { None, PathNotFound, PermissionDenied, DiskFull, Other };

// Appends the bytes at the file's end in one write.
Failure append(const QString& path, const QByteArray& bytes);

} // namespace FileAppend
