/*
 * Extracts the raw version block from an executable held in a file or in memory, from a named
 * section for ELF and from the resource tree for PE. readFrom opens the device through
 * RandomAccessFile, reads a 64-byte header and dispatches on its magic; each reader then fetches
 * only the tables it needs through at(), which refuses any range outside the device. Every failure
 * along the way returns an empty array, which callers treat as no block. Both paths end in
 * trimmedToOwnLength, so a returned block is never longer than its own length field.
 */
#include "VersionBlock.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <optional>

// Both readers take every offset and size from the file itself, so each read is
// bounds-checked and a damaged file simply has no block.

namespace VersionBlock {
namespace {

// Cap on a block's size; tables and resource data may be up to 16 times this.
constexpr qint64 MaxBlockSize = 1 << 20;
constexpr quint32 RtVersion = 16;

quint64 readUnsigned(const QByteArray& bytes, qsizetype offset, int width, bool bigEndian)
{
    // Out-of-range reads give 0 rather than failing, so fields read past the end of a short buffer
    // come out as zero.
    if (offset < 0 || offset + width > bytes.size())
        return 0;
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        // Bytes are accumulated most significant first: little-endian bytes 0x34 0x12 read with
        // width 2 give 0x1234.
        const auto byte = static_cast<quint8>(bytes[offset + (bigEndian ? i : width - 1 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

quint32 le32(const QByteArray& b, qsizetype offset)
{
    return static_cast<quint32>(readUnsigned(b, offset, 4, false));
}

quint16 le16(const QByteArray& b, qsizetype offset)
{
    return static_cast<quint16>(readUnsigned(b, offset, 2, false));
}

// A file on disk or one still in memory (a download not yet written anywhere).
class RandomAccessFile
{
public:
    // The device is opened read-only at construction; if that fails, every at() returns nothing.
    explicit RandomAccessFile(QIODevice& device) : m_device(device) { m_open = m_device.open(QIODevice::ReadOnly); }
    bool isOpen() const { return m_open; }

    // Exactly `length` bytes at `offset`, or nothing.
    std::optional<QByteArray> at(quint64 offset, quint64 length)
    {
        // Requests beyond the device's size are refused before seeking, so a damaged offset yields
        // nothing rather than a short read.
        if (!m_open || length > static_cast<quint64>(MaxBlockSize) * 16
            || offset + length > static_cast<quint64>(m_device.size())
            || !m_device.seek(static_cast<qint64>(offset)))
            return std::nullopt;
        QByteArray bytes = m_device.read(static_cast<qint64>(length));
        // A short read is refused too, so callers always get exactly length bytes.
        if (bytes.size() != static_cast<qsizetype>(length))
            return std::nullopt;
        return bytes;
    }

private:
    QIODevice& m_device;
    bool m_open = false;
};

// A block is as long as its first word says; anything after it is padding.
QByteArray trimmedToOwnLength(QByteArray block)
{
    // Six bytes are the length, value length and type words every block starts with.
    if (block.size() < 6)
        return {};
    const quint16 length = le16(block, 0);
    // Shorter than its own length is a block cut short: no block.
    if (length < 6 || length > block.size())
        return {};
    // A block whose length word says 0x5C, read from 0x60 bytes, loses its last 4 bytes here.
    block.truncate(length);
    return block;
}

QByteArray readFromElf(RandomAccessFile& file, const QByteArray& ident)
{
    // Byte 4 of the ELF identification is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the
    // data encoding (1 little-endian, 2 big-endian); any other value gives no block.
    const bool is64 = ident[4] == 2;
    const bool big = ident[5] == 2;
    if ((ident[4] != 1 && !is64) || (ident[5] != 1 && !big))
        return {};
    auto u = [big](const QByteArray& b, qsizetype off, int width) { return readUnsigned(b, off, width, big); };

    // Section header table offset, entry size, entry count and the index of the section-name
    // string table, at their ELF header positions for the class.
    const quint64 shoff = is64 ? u(ident, 0x28, 8) : u(ident, 0x20, 4);
    const auto shentsize = static_cast<quint32>(u(ident, is64 ? 0x3A : 0x2E, 2));
    const auto shnum = static_cast<quint32>(u(ident, is64 ? 0x3C : 0x30, 2));
    const auto shstrndx = static_cast<quint32>(u(ident, is64 ? 0x3E : 0x32, 2));
    const quint32 minEntry = is64 ? 0x40 : 0x28;
    // The fields read below need an entry at least minEntry long; a missing table or an
    // out-of-range name index also gives no block.
    if (shoff == 0 || shnum == 0 || shentsize < minEntry || shstrndx >= shnum)
        return {};
    const auto table = file.at(shoff, quint64(shnum) * shentsize);
    if (!table)
        return {};

    struct Section
    {
        quint32 name, type;
        quint64 offset, size;
    };
    auto section = [&](quint32 index) {
        // Each entry sits at index × shentsize in the table; name and type are its first two
        // 32-bit words, offset and size follow at the class's positions.
        const qsizetype base = qsizetype(index) * shentsize;
        return Section{static_cast<quint32>(u(*table, base, 4)), static_cast<quint32>(u(*table, base + 4, 4)),
                       is64 ? u(*table, base + 0x18, 8) : u(*table, base + 0x10, 4),
                       is64 ? u(*table, base + 0x20, 8) : u(*table, base + 0x14, 4)};
    };

    const Section strtab = section(shstrndx);
    const auto names = file.at(strtab.offset, strtab.size);
    if (!names)
        return {};
    // Matching the name with its terminating NUL keeps a longer name that merely starts with the
    // wanted one from counting.
    const QByteArray wanted = QByteArray(ElfSection) + '\0';
    constexpr quint32 ShtNobits = 8;
    // Entry 0 is the ELF null section and is skipped; NOBITS sections occupy no bytes in the file.
    for (quint32 i = 1; i < shnum; ++i) {
        const Section s = section(i);
        if (s.type == ShtNobits || s.name >= names->size()
            || names->mid(s.name, wanted.size()) != wanted || s.size > quint64(MaxBlockSize))
            continue;
        if (const auto bytes = file.at(s.offset, s.size))
            return trimmedToOwnLength(*bytes);
        // The first matching section decides: if its bytes cannot be read, the search ends with no
        // block.
        return {};
    }
    return {};
}

QByteArray readFromPe(RandomAccessFile& file, const QByteArray& dosHeader)
{
    // The DOS header's word at 0x3C gives the PE signature's offset; 24 bytes cover the signature
    // and the COFF file header.
    const quint32 peOffset = le32(dosHeader, 0x3C);
    const auto coff = file.at(peOffset, 24);
    if (!coff || !coff->startsWith(QByteArray("PE\0\0", 4)))
        return {};
    // NumberOfSections and SizeOfOptionalHeader of the COFF header.
    const quint16 sectionCount = le16(*coff, 6);
    const quint16 optionalSize = le16(*coff, 20);
    const auto optional = file.at(peOffset + 24, optionalSize);
    if (!optional)
        return {};
    const quint16 magic = le16(*optional, 0);
    // 0x10b is PE32 and 0x20b PE32+; the data directory count sits at 92 or 108 respectively, with
    // the 8-byte directories right after it.
    if (magic != 0x10b && magic != 0x20b)
        return {};
    const qsizetype dirCountAt = magic == 0x10b ? 92 : 108;
    // Directory 2 is the resource table, so at least 3 directories must be present.
    if (le32(*optional, dirCountAt) < 3)
        return {};
    const quint32 resourceRva = le32(*optional, dirCountAt + 4 + 2 * 8);
    const quint32 resourceSize = le32(*optional, dirCountAt + 4 + 2 * 8 + 4);
    const auto sections = file.at(peOffset + 24 + optionalSize, quint64(sectionCount) * 40);
    // Section headers are 40 bytes each and follow the optional header.
    if (resourceRva == 0 || !sections)
        return {};

    // A program cut short is no program, whatever its first part holds: every
    // section's data must be in the file.
    quint64 end = 0;
    for (quint16 i = 0; i < sectionCount; ++i) {
        const qsizetype s = qsizetype(i) * 40;
        // Each section's data ends at PointerToRawData + SizeOfRawData; with sections at 0x400 and
        // 0x1000 of raw sizes 0x200 and 0x800, end is 0x1800 and byte 0x17FF must be readable.
        end = std::max(end, quint64(le32(*sections, s + 20)) + le32(*sections, s + 16));
    }
    if (end > 0 && !file.at(end - 1, 1))
        return {};

    // Maps a relative virtual address to a file offset through the first section whose raw data
    // covers it; an address outside every section's raw bytes gives nothing.
    auto fileOffset = [&](quint32 rva) -> std::optional<quint64> {
        for (quint16 i = 0; i < sectionCount; ++i) {
            const qsizetype s = qsizetype(i) * 40;
            const quint32 va = le32(*sections, s + 12);
            const quint32 rawSize = le32(*sections, s + 16);
            const quint32 rawPointer = le32(*sections, s + 20);
            if (rva >= va && quint64(rva) < quint64(va) + rawSize)
                return quint64(rawPointer) + (rva - va);
        }
        return std::nullopt;
    };

    const auto resourceAt = fileOffset(resourceRva);
    if (!resourceAt || resourceSize > MaxBlockSize * 16)
        return {};
    const auto resources = file.at(*resourceAt, resourceSize);
    if (!resources)
        return {};

    // Resource tree: type, then name, then language. The version block is the
    // first name and the first language under RT_VERSION.
    constexpr quint32 Subdirectory = 0x80000000u;
    auto entries = [&](quint32 dirOffset) {
        QList<QPair<quint32, quint32>> list;
        // A directory's named and ID entry counts are the words at 12 and 14; its 8-byte entries
        // start at 16, and the list stops at the first entry that would run past the resource
        // data.
        const int count = le16(*resources, dirOffset + 12) + le16(*resources, dirOffset + 14);
        for (int i = 0; i < count; ++i) {
            const qsizetype e = qsizetype(dirOffset) + 16 + qsizetype(i) * 8;
            if (e + 8 > resources->size())
                break;
            list.append({le32(*resources, e), le32(*resources, e + 4)});
        }
        return list;
    };
    quint32 level = 0;
    bool found = false;
    for (const auto& [id, target] : entries(0)) {
        // The high bit of a target marks a subdirectory; the remaining bits are an offset within
        // the resource data.
        if (id == RtVersion && (target & Subdirectory)) {
            level = target & ~Subdirectory;
            found = true;
            break;
        }
    }
    if (!found)
        return {};
    // Under the version type, the first entry must be a subdirectory and its first entry a data
    // entry; only the first entry at each level is followed.
    for (int depth = 0; depth < 2; ++depth) {
        const auto list = entries(level);
        if (list.isEmpty())
            return {};
        const quint32 target = list.first().second;
        const bool wantDirectory = depth == 0;
        if (bool(target & Subdirectory) != wantDirectory)
            return {};
        level = target & ~Subdirectory;
    }
    // A data entry holds the block's address as an RVA and its size, so the address is mapped
    // through the sections again.
    const quint32 dataRva = le32(*resources, level);
    const quint32 dataSize = le32(*resources, qsizetype(level) + 4);
    const auto dataAt = fileOffset(dataRva);
    if (!dataAt || dataSize > MaxBlockSize)
        return {};
    const auto block = file.at(*dataAt, dataSize);
    return block ? trimmedToOwnLength(*block) : QByteArray();
}

QByteArray readFrom(QIODevice& device)
{
    RandomAccessFile file(device);
    if (!file.isOpen())
        return {};
    const auto header = file.at(0, 64);
    if (!header)
        return {};
    // The literal is split so that "\x7f" does not swallow the following E as another hex digit.
    if (header->startsWith("\x7f"
                           "ELF"))
        return readFromElf(file, *header);
    if (header->startsWith("MZ"))
        return readFromPe(file, *header);
    // Any other header, such as a text file or a download cut short before 64 bytes, gives no
    // block.
    return {};
}

} // namespace

QByteArray parse(const QString& filePath)
{
    QFile file(filePath);
    // The QFile is opened inside RandomAccessFile; a missing file fails to open and gives an empty
    // block.
    return readFrom(file);
}

QByteArray fromBytes(const QByteArray& executable)
{
    QBuffer buffer;
    // The bytes are read from memory, so a download can be checked before it is written anywhere.
    buffer.setData(executable);
    return readFrom(buffer);
}

} // namespace VersionBlock
