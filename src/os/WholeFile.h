#pragma once
// Reading and replacing a file as a whole. A file is replaced only by a complete
// new copy that every write, the flush and the sync to disk accepted; anything
// less leaves the old file byte for byte as it was and no temporary file beside it.

#include <QByteArray>
#include <QString>

#include <functional>

class QSaveFile;

namespace WholeFile {

enum class ReadResult { Read, Missing, Failed };

// The file's bytes. Missing: there is no file at path (bytes empty). Failed: there is
// one, but it could not be read whole; error (when given) says why.
ReadResult read(const QString& path, QByteArray& bytes, QString* error = nullptr);

// Writes bytes to a temporary file beside path and renames it over path once all of
// them are on the disk. prepare, when given, acts on the temporary file before the
// rename (its permissions, say); false from it fails the write. An existing file's
// permissions are kept. False, with error (when given) saying why, when path is as it was.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
           const std::function<bool(QSaveFile&)>& prepare = {});

// Tests: a read of a path for which this answers true fails as an unreadable file's
// does, whoever runs the test. An empty function restores real reads.
void setReadFailure(std::function<bool(const QString& path)> fails);

} // namespace WholeFile
