// Code page 949 against iconv, both ways. Bytes: the decoder gives what iconv gives,
// with U+FFFD for each byte that starts no character (the documented rule where iconv
// stops). Text: the encoder gives iconv's bytes character by character, "?" for each
// UTF-16 unit of a character the code page has no form for, as Windows writes it;
// canEncode says whether there was such a character; and text that can be encoded
// decodes back to itself where iconv's own tables go both ways. The first input byte
// picks the direction; text comes as UTF-16 units.

#include "FuzzCheck.h"

#include "os/AnsiCodec.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

iconv_t fromCp949()
{
    static iconv_t cd = iconv_open("UTF-16LE", "CP949");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
}

iconv_t toCp949()
{
    static iconv_t cd = iconv_open("CP949", "UTF-16LE");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
}

// iconv's conversion of a whole input, or nothing when it stops anywhere.
std::optional<QByteArray> iconvAll(iconv_t cd, const QByteArray& input)
{
    QByteArray out(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = size_t(input.size());
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1) || inLeft != 0)
        return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &dst, &outLeft) == size_t(-1))
        return std::nullopt;
    out.truncate(dst - out.data());
    return out;
}

QString fromUtf16le(const QByteArray& bytes)
{
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

QByteArray utf16le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The decoding by iconv: at each place the longest of a one- or two-byte character
// iconv reads, else U+FFFD for one byte.
QString iconvDecode(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        bool done = false;
        for (qsizetype length : {qsizetype(2), qsizetype(1)}) {
            if (i + length > bytes.size())
                continue;
            if (const auto units = iconvAll(fromCp949(), bytes.mid(i, length)); units && units->size() == 2) {
                text += fromUtf16le(*units);
                i += length;
                done = true;
                break;
            }
        }
        if (!done) {
            text += QChar(0xFFFD);
            ++i;
        }
    }
    return text;
}

void checkBytes(const QByteArray& bytes)
{
    const AnsiCodec codec(AnsiCodec::Kind::Cp949);
    const QString text = codec.decode(bytes.constData(), bytes.size());
    const QString expected = iconvDecode(bytes);
    FUZZ_CHECK(text == expected, QStringLiteral("bytes"), bytes, QStringLiteral("decoded"), text,
               QStringLiteral("iconv"), expected);
    // Bytes iconv reads whole: the same text.
    if (const auto whole = iconvAll(fromCp949(), bytes))
        FUZZ_CHECK(text == fromUtf16le(*whole), QStringLiteral("bytes"), bytes, QStringLiteral("decoded"),
                   text);

    std::vector<char16_t> buffer(size_t(bytes.size()) + 1);
    const qsizetype n = codec.decodeInto(bytes.constData(), bytes.size(), buffer.data());
    FUZZ_CHECK(QString(reinterpret_cast<const QChar*>(buffer.data()), n) == text, QStringLiteral("bytes"),
               bytes);

    // The other two code pages of the boundary, on the same bytes.
    const AnsiCodec utf8(AnsiCodec::Kind::Utf8), latin1(AnsiCodec::Kind::Latin1);
    const qsizetype u = utf8.decodeInto(bytes.constData(), bytes.size(), buffer.data());
    FUZZ_CHECK(QString(reinterpret_cast<const QChar*>(buffer.data()), u) == QString::fromUtf8(bytes),
               QStringLiteral("bytes"), bytes);
    FUZZ_CHECK(latin1.decode(bytes.constData(), bytes.size()) == QString::fromLatin1(bytes),
               QStringLiteral("bytes"), bytes);
}

void checkText(const QString& text)
{
    const AnsiCodec codec(AnsiCodec::Kind::Cp949);
    const QByteArray bytes = codec.encode(text);

    // Character by character: a surrogate pair is one character, a lone surrogate one too.
    QByteArray expected;
    bool encodable = true;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (const auto form = iconvAll(toCp949(), utf16le(character))) {
            expected += *form;
        } else {
            expected += QByteArray(length, '?');
            encodable = false;
        }
        i += length;
    }
    FUZZ_CHECK(bytes == expected, QStringLiteral("text"), text, QStringLiteral("encoded"), bytes,
               QStringLiteral("iconv"), expected);
    FUZZ_CHECK(codec.canEncode(text) == encodable, QStringLiteral("text"), text);

    if (encodable) {
        const QString back = codec.decode(bytes.constData(), bytes.size());
        const auto iconvBack = iconvAll(fromCp949(), bytes);
        FUZZ_CHECK(iconvBack.has_value(), QStringLiteral("text"), text, QStringLiteral("encoded"), bytes);
        FUZZ_CHECK(back == fromUtf16le(*iconvBack), QStringLiteral("text"), text, QStringLiteral("back"),
                   back);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        checkBytes(rest);
        break;
    case 1:
        checkText(fromUtf16le(rest));
        break;
    case 2:
        // Text as most of it arrives: UTF-8, mostly Korean.
        checkText(QString::fromUtf8(rest));
        break;
    }
    return 0;
}
