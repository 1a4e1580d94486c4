#pragma once
// File version information: the text entries of an executable's version block,
// found by a text search over the raw block, and the short version number the
// update check compares.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace modFile {

// The 13 entries "name: value" (CompanyName, FileDescription, FileVersion,
// InternalName, LegalCopyright, OriginalFilename, ProductName, ProductVersion,
// Comments, LegalTrademarks, PrivateBuild, SpecialBuild, Language); an empty
// list when the file has no version information.
QStringList GetFileVer(const QString& filePath);

// The FileVersion value shortened: with `normalise` the part after the last "."
// without leading zeros (1.00.0005 gives 1.00.5), otherwise the text before the
// last "." (1.00). Empty on failure, which is reported unless `silent`.
QString GetFileVerNum(const QString& filePath, bool normalise, bool silent);

// The entries of GetFileVer read from a block already in hand.
QStringList VersionEntries(const QByteArray& block);

} // namespace modFile
