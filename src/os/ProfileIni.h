#pragma once
// Profile (INI) file functions with the Windows semantics the program relies on:
// case-insensitive section and key names, the default for a missing key, the
// value cut to bufferSize - 1 characters, file and section created on first
// write, every other byte of the file kept as it is. Values are written in UTF-8
// and read as UTF-8 where they are valid UTF-8, else in the Korean code page
// (CP949) that the Windows program wrote them in.

#include <QString>

#include <optional>

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int bufferSize, const QString& filePath);

// The text after the key's "=" exactly as the file holds it (blanks and quotes
// included), or nothing when the file, the section or the key is missing.
// Windows gives the value as its profile functions do, without the blanks
// around it.
std::optional<QString> ReadProfileValue(const QString& section, const QString& key, const QString& filePath);

// Returns false when an existing file cannot be read whole, the new one cannot be
// written, or the file cannot hold the names and value (ProfileCanHold); the file
// is then as it was.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& filePath);

// Whether a profile file can hold the key and value so that they read back as
// written: no line break or NUL in any of the three (a value with one would
// become lines of its own, a section or key among them), no "]" in the section
// (it ends the header), no "=" in the key (it ends the key) and no key that
// starts with "[" (its line would read as a section header).
bool ProfileCanHold(const QString& section, const QString& key, const QString& value);
