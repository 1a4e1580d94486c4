#pragma once
// Writing and replacing files of the program folder, each in one step: a file
// is either as it was or complete in its new form, never half written, and a
// program is executable from the moment it appears under its name. Each change
// is on the disk when the call returns (WholeFile).

#include <QByteArray>
#include <QString>

namespace ProgramFiles {

// Writes `bytes` to a temporary file beside `path` and puts it in place.
// `executable` adds execute permission wherever the file has read permission;
// an existing file's permissions are kept.
bool write(const QString& path, const QByteArray& bytes, bool executable);

// Puts `from` in the place of `to` (which may exist) and removes the name `from`.
bool replace(const QString& from, const QString& to);

// A copy of `from` at `to`, with its permissions; an existing `to` is replaced
// as write replaces it.
bool copy(const QString& from, const QString& to);

// Why the last of these failed, in the system's words.
QString lastError();

} // namespace ProgramFiles
