/*
 * Converts between QString and the bytes of a connection's character set, chosen once by
 * forCharsetName and held as a Kind. UTF-8 and Latin-1 go through Qt. CP949 takes an ASCII
 * shortcut, and otherwise encodes through Cp949 and decodes through decodeCp949. decodeCp949 reads
 * two-byte characters from per-lead rows that cp949Row fills lazily, once each. decode builds a
 * QString, while decodeInto writes into the caller's buffer and relies on no code page giving more
 * UTF-16 units than input bytes.
 */
#include "AnsiCodec.h"

#include "AnsiCodecCp949.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace {

// CP949 two-byte characters by lead and trail byte, each row of leads filled from the
// system's table on first use: a cell then costs no conversion call and no allocation.
constexpr int FirstLead = 0x81, LastLead = 0xFE, FirstTrail = 0x40;
using Cp949Row = std::array<char16_t, 0x100 - FirstTrail>;

const Cp949Row& cp949Row(unsigned char lead)
{
    // One row per lead byte from FirstLead to LastLead, each holding a cell per trail byte from
    // FirstTrail up. The rows are zero-initialised, so a row stays empty until its once_flag runs.
    static std::array<Cp949Row, LastLead - FirstLead + 1> rows{};
    static std::array<std::once_flag, LastLead - FirstLead + 1> filled;
    const int index = lead - FirstLead;
    // call_once fills each row exactly once, even when threads decode at the same time, and makes
    // other callers wait out a fill in progress.
    std::call_once(filled[static_cast<size_t>(index)], [index] {
        Cp949Row& row = rows[static_cast<size_t>(index)];
        for (int trail = FirstTrail; trail <= 0xFF; ++trail)
            row[static_cast<size_t>(trail - FirstTrail)] =
                Cp949::pairCharacter(static_cast<unsigned char>(FirstLead + index), static_cast<unsigned char>(trail));
    });
    return rows[static_cast<size_t>(index)];
}

// Bytes that are no character become U+FFFD, one byte at a time, as the conversion of
// longer texts does.
qsizetype decodeCp949(const char* bytes, qsizetype length, char16_t* out)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < length;) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out[n++] = lead;
            ++i;
            continue;
        }
        char16_t c = 0;
        // A lead byte in range needs a trail byte after it; a lead in the last byte position
        // becomes U+FFFD.
        if (lead >= FirstLead && lead <= LastLead && i + 1 < length) {
            const auto trail = static_cast<unsigned char>(bytes[i + 1]);
            if (trail >= FirstTrail)
                c = cp949Row(lead)[trail - FirstTrail];
        }
        // A zero cell means the pair is no character. Only the lead is replaced and consumed, so
        // the next byte is read again as a lead.
        if (c != 0) {
            // Each step writes one unit and consumes at least one byte, so n never exceeds length.
            out[n++] = c;
            i += 2;
        } else {
            out[n++] = 0xFFFD;
            ++i;
        }
    }
    return n;
}

bool startsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

} // namespace

AnsiCodec AnsiCodec::forCharsetName(const char* name)
{
    // A missing name falls back to Latin-1, like any unknown name.
    if (!name)
        return AnsiCodec(Kind::Latin1);
    // This is a prefix test, so any name that starts with utf8, such as utf8mb4, also takes UTF-8.
    // All the comparisons here are case-sensitive.
    if (startsWith(name, "utf8"))
        return AnsiCodec(Kind::Utf8);
    if (std::strcmp(name, "euckr") == 0 || std::strcmp(name, "cp949") == 0)
        return AnsiCodec(Kind::Cp949);
    return AnsiCodec(Kind::Latin1);
}

QByteArray AnsiCodec::encode(const QString& text) const
{
    switch (m_kind) {
    case Kind::Utf8:
        return text.toUtf8();
    case Kind::Latin1:
        return text.toLatin1();
    case Kind::Cp949:
        break;
    }
    // Pure ASCII, the usual case for SQL text, needs no table.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    // ASCII text has the same bytes in CP949 and Latin-1, so the Latin-1 conversion gives the
    // right bytes.
    if (ascii)
        return text.toLatin1();
    return Cp949::encode(text);
}

QString AnsiCodec::decode(const char* bytes, qsizetype length) const
{
    if (!bytes || length <= 0)
        return QString();
    switch (m_kind) {
    case Kind::Utf8:
        return QString::fromUtf8(bytes, length);
    case Kind::Latin1:
        return QString::fromLatin1(bytes, length);
    case Kind::Cp949:
        break;
    }
    bool ascii = true;
    for (qsizetype i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes, length);
    // Sized for the worst case of one unit per byte, then cut to the units decodeCp949 actually
    // wrote.
    QString text(length, Qt::Uninitialized);
    text.truncate(decodeCp949(bytes, length, reinterpret_cast<char16_t*>(text.data())));
    return text;
}

qsizetype AnsiCodec::decodeInto(const char* bytes, qsizetype length, char16_t* out) const
{
    if (!bytes || length <= 0)
        return 0;
    switch (m_kind) {
    case Kind::Utf8: {
        // One decoder per thread, kept across calls; the Stateless flag stops it carrying a
        // partial sequence from one call into the next.
        thread_local QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QChar* begin = reinterpret_cast<QChar*>(out);
        // appendToBuffer returns the end of what it wrote, so the difference is the number of
        // units.
        return utf8.appendToBuffer(begin, QByteArrayView(bytes, length)) - begin;
    }
    case Kind::Latin1:
        // Each Latin-1 byte is its own code point, so the number of units equals the number of
        // bytes.
        for (qsizetype i = 0; i < length; ++i)
            out[i] = static_cast<unsigned char>(bytes[i]);
        return length;
    case Kind::Cp949:
        break;
    }
    return decodeCp949(bytes, length, out);
}

bool AnsiCodec::canEncode(const QString& text) const
{
    switch (m_kind) {
    case Kind::Utf8:
        // Only unpaired surrogates make a text unencodable as UTF-8.
        return QStringView(text).isValidUtf16();
    case Kind::Latin1:
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    case Kind::Cp949:
        break;
    }
    // Pure ASCII is encodable in CP949 without consulting the table.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return true;
    return Cp949::canEncode(text);
}
