#include "VersionBlock.h"

// Every node is: length, value length, type (1 text, 0 binary), key as UTF-16
// with its NUL, padding to 32 bits, value, then the children, each starting on
// a 32-bit boundary. A node's length does not count the padding after it.

namespace VersionBlock {
namespace {

void put16(QByteArray& b, qsizetype offset, quint32 value)
{
    b[offset] = char(value & 0xff);
    b[offset + 1] = char((value >> 8) & 0xff);
}

void append16(QByteArray& b, quint32 value)
{
    b.append(char(value & 0xff));
    b.append(char((value >> 8) & 0xff));
}

void append32(QByteArray& b, quint32 value)
{
    append16(b, value & 0xffff);
    append16(b, value >> 16);
}

void appendText(QByteArray& b, const QString& text)
{
    for (const QChar c : text)
        append16(b, c.unicode());
    append16(b, 0);
}

void pad(QByteArray& b)
{
    while (b.size() % 4)
        b.append('\0');
}

QByteArray node(const QString& key, quint16 type, quint16 valueLength, const QByteArray& value,
                const QList<QByteArray>& children = {})
{
    QByteArray b(6, '\0');
    appendText(b, key);
    pad(b);
    b += value;
    for (const QByteArray& child : children) {
        pad(b);
        b += child;
    }
    put16(b, 0, static_cast<quint32>(b.size()));
    put16(b, 2, valueLength);
    put16(b, 4, type);
    return b;
}

QByteArray fixedFileInfo(const quint16 (&v)[4])
{
    const quint32 ms = (quint32(v[0]) << 16) | v[1];
    const quint32 ls = (quint32(v[2]) << 16) | v[3];
    QByteArray b;
    for (quint32 word : {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls, 0x3Fu, 0u, 0x4u, 0x1u, 0u, 0u, 0u})
        append32(b, word);
    return b;
}

} // namespace

QByteArray build(const Fields& fields)
{
    QList<QByteArray> strings;
    for (const auto& [key, value] : fields.strings) {
        QByteArray text;
        appendText(text, value);
        strings.append(node(key, 1, static_cast<quint16>(value.size() + 1), text));
    }
    const QByteArray table = node(fields.translation, 1, 0, {}, strings);

    bool ok = false;
    const quint32 translation = fields.translation.toUInt(&ok, 16);
    QByteArray languageAndCodePage;
    append16(languageAndCodePage, ok ? translation >> 16 : 0);
    append16(languageAndCodePage, ok ? translation & 0xffff : 0);
    const QByteArray var = node(QStringLiteral("Translation"), 0, 4, languageAndCodePage);

    const QByteArray fixed = fixedFileInfo(fields.version);
    const QByteArray block =
        node(QStringLiteral("VS_VERSION_INFO"), 0, static_cast<quint16>(fixed.size()), fixed,
             {node(QStringLiteral("StringFileInfo"), 1, 0, {}, {table}),
              node(QStringLiteral("VarFileInfo"), 1, 0, {}, {var})});
    // Every length is 16 bits: a block longer than that cannot be written at all.
    return block.size() > 0xFFFF ? QByteArray() : block;
}

} // namespace VersionBlock
