#pragma once
// The version block (VS_VERSIONINFO) of an executable file. A PE executable
// carries it as its RT_VERSION resource; this platform's own ELF executables
// carry the same block in a section of its own, written at build time.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace VersionBlock {

// Name of the ELF section that holds the block.
inline constexpr const char* ElfSection = ".versioninfo";

// The raw block, exactly as long as its own length field says; empty when the
// file has no block or cannot be read. Windows reads it with the system's
// GetFileVersionInfo; elsewhere it is parse().
QByteArray read(const QString& filePath);
// The same, from an executable's bytes in memory.
QByteArray fromBytes(const QByteArray& executable);

// The block taken from the file's own bytes: a PE executable's RT_VERSION
// resource or the ELF section.
QByteArray parse(const QString& filePath);

struct Fields
{
    // Fixed file and product version: major.minor.build.revision.
    quint16 version[4] = {0, 0, 0, 0};
    // Key of the one string table: language id and code page in hex.
    QString translation = QStringLiteral("041204b0");
    // Text entries of the string table, in order.
    QList<QPair<QString, QString>> strings;
};

// A block with the fixed file information, one string table and the
// translation entry, laid out the way resource compilers write it; empty when
// the entries do not fit the 64 KiB its length fields can state.
QByteArray build(const Fields& fields);

} // namespace VersionBlock
