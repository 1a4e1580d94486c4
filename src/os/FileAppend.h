#pragma once
// Appending to a file: open (created when missing), append, close, each time.

#include <QByteArray>
#include <QString>

namespace FileAppend {

enum class Failure { None, PathNotFound, PermissionDenied, DiskFull, Other };

// Appends the bytes at the file's end in one write. The file is its owner's only (on Linux
// mode 0600, an existing file narrowed to it): the logs it keeps hold the statements of a session.
Failure append(const QString& path, const QByteArray& bytes);

} // namespace FileAppend
