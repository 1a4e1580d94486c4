// Version blocks. Arbitrary bytes as a PE or ELF program: no crash, no read outside the
// bytes, no more memory than the bytes, and a block found is as long as its own length
// says. A block our builder makes, placed in an ELF program as the build does, is found
// again byte for byte, walks as a well-formed tree with the fixed version and the text
// entries that were put in, and the entries' text search (the documented one) reads
// the same values. The first input byte picks the mode.

#include "FuzzCheck.h"

#include "update/UpdateVerify.h"
#include "update/VersionBlock.h"
#include "update/modFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <array>

namespace {

quint16 le16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(le16(b, at)) | (quint32(le16(b, at + 2)) << 16);
}

void checkArbitrary(const QByteArray& bytes)
{
    const QByteArray block = VersionBlock::fromBytes(bytes);
    if (block.isEmpty())
        return;
    FUZZ_CHECK(block.size() >= 6 && block.size() == le16(block, 0), QStringLiteral("block"), block.left(64));
    const QStringList entries = modFile::VersionEntries(block);
    FUZZ_CHECK(entries.size() == 13, QStringLiteral("block"), block.left(64));
    UpdateVerify::BlockRevision(block);
}

// ---- a block from the builder ----------------------------------------------------

// One node of the tree, read by its own length fields.
struct Node
{
    quint16 valueLength = 0, type = 0;
    QString key;
    QByteArray value;
    QList<Node> children;
};

qsizetype aligned(qsizetype at)
{
    return (at + 3) & ~qsizetype(3);
}

std::optional<Node> walk(const QByteArray& b, qsizetype at, qsizetype end, int depth = 0)
{
    if (depth > 8 || at + 6 > end)
        return std::nullopt;
    const qsizetype length = le16(b, at);
    if (length < 6 || at + length > end)
        return std::nullopt;
    const qsizetype nodeEnd = at + length;
    Node node;
    node.valueLength = le16(b, at + 2);
    node.type = le16(b, at + 4);
    qsizetype p = at + 6;
    for (;; p += 2) {
        if (p + 2 > nodeEnd)
            return std::nullopt;
        const char16_t unit = le16(b, p);
        if (unit == 0)
            break;
        node.key += QChar(unit);
    }
    p = aligned(p + 2);
    const qsizetype valueBytes = node.type == 1 ? qsizetype(node.valueLength) * 2 : node.valueLength;
    if (p + valueBytes > nodeEnd)
        return std::nullopt;
    node.value = b.mid(p, valueBytes);
    p = aligned(p + valueBytes);
    while (p < nodeEnd) {
        const auto child = walk(b, p, nodeEnd, depth + 1);
        if (!child)
            return std::nullopt;
        node.children.append(*child);
        p = aligned(p + le16(b, p));
    }
    return node;
}

QString textValue(const QByteArray& value)
{
    QString text;
    for (qsizetype i = 0; i + 1 < value.size(); i += 2)
        text += QChar(char16_t(le16(value, i)));
    return text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
}

// A relocatable ELF64 file with the block in its section, as a compiler writes the
// generated source's array.
QByteArray elfWith(const QByteArray& block)
{
    const QByteArray names = QByteArray("\0.shstrtab\0", 11) + VersionBlock::ElfSection + '\0';
    QByteArray elf(64, '\0');
    elf.replace(0, 7,
                QByteArray("\x7f"
                           "ELF\x02\x01\x01",
                           7));
    const qsizetype blockAt = 64, namesAt = blockAt + block.size(), tableAt = aligned(namesAt + names.size());
    elf += block + names;
    elf.resize(tableAt, '\0');
    auto put = [&elf](qsizetype at, quint64 value, int width) {
        for (int i = 0; i < width; ++i)
            elf[at + i] = char((value >> (8 * i)) & 0xff);
    };
    put(0x10, 1, 2);  // relocatable
    put(0x12, 62, 2); // x86-64
    put(0x14, 1, 4);
    put(0x28, quint64(tableAt), 8);
    put(0x34, 64, 2);
    put(0x3A, 0x40, 2);
    put(0x3C, 3, 2); // null, .shstrtab, the block's section
    put(0x3E, 1, 2);
    QByteArray table(3 * 0x40, '\0');
    auto section = [&](int index, quint32 name, quint32 type, quint64 offset, quint64 size) {
        const qsizetype base = tableAt + index * 0x40;
        put(base, name, 4);
        put(base + 4, type, 4);
        put(base + 0x18, offset, 8);
        put(base + 0x20, size, 8);
    };
    elf += table;
    section(1, 1, 3, quint64(namesAt), quint64(names.size()));
    section(2, 11, 1, quint64(blockAt), quint64(block.size()));
    return elf;
}

const QStringList& standardNames()
{
    static const QStringList names = {QStringLiteral("CompanyName"),    QStringLiteral("FileDescription"),
                                      QStringLiteral("FileVersion"),    QStringLiteral("InternalName"),
                                      QStringLiteral("LegalCopyright"), QStringLiteral("OriginalFilename"),
                                      QStringLiteral("ProductName"),    QStringLiteral("ProductVersion"),
                                      QStringLiteral("Comments"),       QStringLiteral("LegalTrademarks"),
                                      QStringLiteral("PrivateBuild"),   QStringLiteral("SpecialBuild")};
    return names;
}

void checkBuilt(FuzzedDataProvider& data)
{
    VersionBlock::Fields fields;
    for (quint16& part : fields.version)
        part = data.ConsumeIntegral<quint16>();
    fields.translation = QStringLiteral("%1").arg(data.ConsumeIntegral<quint32>(), 8, 16, QLatin1Char('0'));
    // Entries of the standard names, each once, in any order; values of any units but
    // NUL and 1 (the type word the text search looks for), made long by repetition.
    QStringList unused = standardNames();
    while (!unused.isEmpty() && data.ConsumeBool()) {
        const QString name = unused.takeAt(data.ConsumeIntegralInRange<qsizetype>(0, unused.size() - 1));
        const int repeat = data.ConsumeIntegralInRange<int>(1, 64);
        const std::string raw = data.ConsumeRandomLengthString(512);
        QString value = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        value.replace(QChar(0), QLatin1Char('0')).replace(QChar(1), QLatin1Char('1'));
        fields.strings.append({name, value.repeated(repeat)});
    }

    const QByteArray block = VersionBlock::build(fields);
    qsizetype total = 0;
    for (const auto& [name, value] : fields.strings)
        total += 2 * (name.size() + value.size());
    if (block.isEmpty()) {
        // Only a block that its 16-bit lengths cannot hold is refused.
        FUZZ_CHECK(total > 0xFFFF - 1000, QStringLiteral("translation"), fields.translation);
        return;
    }
    FUZZ_CHECK(block.size() == le16(block, 0), QStringLiteral("block"), block.left(64));

    // Found again in a program, byte for byte.
    FUZZ_CHECK(VersionBlock::fromBytes(elfWith(block)) == block, QStringLiteral("block"), block.left(64));

    // The tree: VS_VERSION_INFO with the fixed information, StringFileInfo with one
    // table of the entries, VarFileInfo with the translation.
    const auto root = walk(block, 0, block.size());
    FUZZ_CHECK(root && root->key == QLatin1String("VS_VERSION_INFO") && root->children.size() == 2,
               QStringLiteral("block"), block.left(64));
    FUZZ_CHECK(root->value.size() == 52 && le32(root->value, 0) == 0xFEEF04BDu, QStringLiteral("block"),
               block.left(64));
    const quint32 ms = (quint32(fields.version[0]) << 16) | fields.version[1];
    const quint32 ls = (quint32(fields.version[2]) << 16) | fields.version[3];
    FUZZ_CHECK(le32(root->value, 8) == ms && le32(root->value, 12) == ls && le32(root->value, 16) == ms &&
                   le32(root->value, 20) == ls,
               QStringLiteral("block"), block.left(64));
    const Node& stringInfo = root->children[0];
    FUZZ_CHECK(stringInfo.key == QLatin1String("StringFileInfo") && stringInfo.children.size() == 1,
               QStringLiteral("block"), block.left(64));
    const Node& table = stringInfo.children[0];
    FUZZ_CHECK(table.key == fields.translation && table.children.size() == fields.strings.size(),
               QStringLiteral("table"), table.key);
    for (qsizetype i = 0; i < fields.strings.size(); ++i) {
        const Node& entry = table.children[i];
        FUZZ_CHECK(entry.type == 1 && entry.key == fields.strings[i].first &&
                       textValue(entry.value) == fields.strings[i].second,
                   QStringLiteral("key"), entry.key, QStringLiteral("value"), textValue(entry.value));
    }
    const Node& varInfo = root->children[1];
    FUZZ_CHECK(varInfo.key == QLatin1String("VarFileInfo") && varInfo.children.size() == 1 &&
                   varInfo.children[0].key == QLatin1String("Translation") &&
                   le32(varInfo.children[0].value, 0) ==
                       ((fields.translation.toUInt(nullptr, 16) >> 16) |
                        ((fields.translation.toUInt(nullptr, 16) & 0xffff) << 16)),
               QStringLiteral("translation"), fields.translation);

    // The entries' text search reads what was put in; an empty value after a key of even
    // length is where the documented search reads past it, so it is not compared.
    const QStringList entries = modFile::VersionEntries(block);
    for (qsizetype i = 0; i < standardNames().size(); ++i) {
        const QString& name = standardNames()[i];
        QString expected = QStringLiteral("Not specified");
        for (const auto& [key, value] : fields.strings)
            if (key == name)
                expected = value;
        if (expected.isEmpty() && name.size() % 2 == 0)
            continue;
        FUZZ_CHECK(entries[i] == name + QStringLiteral(": ") + expected, QStringLiteral("entry"), entries[i],
                   QStringLiteral("expected"), expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        checkArbitrary(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)));
    } else {
        FuzzedDataProvider provider(data + 1, size - 1);
        checkBuilt(provider);
    }
    return 0;
}
