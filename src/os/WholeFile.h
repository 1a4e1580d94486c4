#pragma once
// Reading and replacing a file as a whole. A file is replaced only by a complete
// new copy that every write, the flush and the sync to disk accepted, and the
// replacement itself is on the disk before a write reports success: after a power
// cut the file is either the old one or the new one. Anything less leaves the old
// file byte for byte as it was and no temporary file beside it.

#include <QByteArray>
#include <QString>

#include <functional>

class QFileDevice;

namespace WholeFile {

enum class ReadResult { Read, Missing, Failed };

// The file's bytes. Missing: there is no file at path (bytes empty). Failed: there is
// one, but it could not be read whole; error (when given) says why.
ReadResult read(const QString& path, QByteArray& bytes, QString* error = nullptr);

// Writes bytes to a temporary file beside path and renames it over path once all of
// them are on the disk. prepare, when given, acts on the temporary file before the
// rename (its permissions, say); false from it fails the write. An existing file's
// mode bits are kept (Windows: the new file takes its folder's permissions). A target that another program holds open is waited for a
// short while (ReplaceRetryMs). False, with error (when given) saying why, when path
// is as it was; or, rarely, when the folder could not be synced after the rename:
// path then holds the new bytes, which a power cut may still undo.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
           const std::function<bool(QFileDevice&)>& prepare = {});

// write, for a file that only its owner may read (logs, settings and profile files, which
// may hold a password or the statements of a session). On Linux the file has mode 0600 from
// before its first byte is written, whether it is new or replaces one of another mode (a new
// file's name is taken at once; a failed write removes it again). On Windows as write: the
// file takes its folder's permissions.
bool writeOwnerOnly(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Puts the file from in the place of to (which may exist) in one step and removes
// the name from, as write puts its temporary file in place: durable when it
// returns true, to untouched and from still there when it returns false (or, as
// with write, to replaced but its folder not synced).
bool replace(const QString& from, const QString& to, QString* error = nullptr);

// How long a replace waits for a target that another program (a virus scanner, a
// backup) holds open, trying again every ReplaceRetryStepMs. Only Windows refuses
// to replace an open file.
constexpr int ReplaceRetryMs = 2000;
constexpr int ReplaceRetryStepMs = 100;

// Tests: a read of a path for which this answers true fails as an unreadable file's
// does, whoever runs the test. An empty function restores real reads.
void setReadFailure(std::function<bool(const QString& path)> fails);

} // namespace WholeFile
