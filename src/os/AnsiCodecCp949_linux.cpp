/*
 * Converts between UTF-16 text and code page 949 through iconv. encode and canEncode use the
 * thread's UTF-16LE-to-CP949 descriptor, and pairCharacter uses the reverse one. encode goes
 * through convert, which puts "?" for anything that cannot be converted and carries on. canEncode
 * instead gives up at the first such character.
 */
#include "AnsiCodecCp949.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Opening a descriptor costs far more than converting one cell, so each thread keeps its two.
iconv_t descriptor(const char* to)
{
    // Each descriptor is opened once per thread, on the first call. A failed open leaves it
    // (iconv_t)-1, and every caller checks for that.
    thread_local iconv_t toCp949 = iconv_open("CP949", "UTF-16LE");
    thread_local iconv_t fromCp949 = iconv_open("UTF-16LE", "CP949");
    // Any target other than "CP949" gets the decoding descriptor.
    return std::strcmp(to, "CP949") == 0 ? toCp949 : fromCp949;
}

// iconv with replacement of what the target cannot hold, so a conversion never fails as a whole.
QByteArray convert(const char* from, const char* to, const char* bytes, size_t length,
                   const char* replacement)
{
    QByteArray out;
    if (length == 0)
        return out;
    iconv_t cd = descriptor(to);
    // Without a descriptor, the input bytes come back unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QByteArray(bytes, static_cast<qsizetype>(length));
    // This clears any shift state that an earlier call on this thread left in the shared
    // descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // For example, 10 input bytes get a 36-byte buffer. When iconv still runs out of room (E2BIG),
    // the buffer doubles below.
    out.resize(static_cast<qsizetype>(length * 2 + 16));
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    char* dst = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            // The offset is kept because resize may move the buffer, which would leave dst
            // pointing into freed memory.
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        // EILSEQ or EINVAL: skip one input unit and put a replacement.
        const size_t skip = std::strcmp(from, "UTF-16LE") == 0 ? 2 : 1;
        in += std::min(skip, inLeft);
        // std::min keeps inLeft from wrapping below zero when fewer bytes remain than the step.
        inLeft -= std::min(skip, inLeft);
        const size_t rlen = std::strlen(replacement);
        // This grows the buffer as for E2BIG, with room for the replacement added.
        if (outLeft < rlen) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2 + static_cast<qsizetype>(rlen));
            dst = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
        }
        std::memcpy(dst, replacement, rlen);
        dst += rlen;
        outLeft -= rlen;
    }
    // Cuts off the unused slack, so the array holds only the converted bytes.
    out.resize(dst - out.data());
    return out;
}

} // namespace

namespace Cp949 {

QByteArray encode(const QString& text)
{
    // The length is in bytes: text.size() counts UTF-16 units of two bytes each, so "abc" passes
    // 6.
    return convert("UTF-16LE", "CP949", reinterpret_cast<const char*>(text.utf16()),
                   static_cast<size_t>(text.size()) * 2, "?");
}

char16_t pairCharacter(unsigned char lead, unsigned char trail)
{
    iconv_t cd = descriptor("UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char16_t unit = 0;
    char* in = pair;
    size_t inLeft = 2;
    char* out = reinterpret_cast<char*>(&unit);
    // There is room for one UTF-16 unit only. Two ASCII bytes such as 0x41 0x42 would need two
    // units, so iconv fails with E2BIG and the pair yields 0.
    size_t outLeft = sizeof unit;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Only a pair that is one character as a whole counts.
    if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 && outLeft == 0)
        return unit;
    return 0;
}

bool canEncode(const QString& text)
{
    iconv_t cd = descriptor("CP949");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Clears the shift state left by earlier calls on this thread's descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    // The output is thrown away. Only whether iconv meets an unconvertible character matters, so a
    // small buffer refilled on each E2BIG is enough.
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // E2BIG only means the buffer is full. EILSEQ or EINVAL means a character has no CP949
        // form.
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG)
            return false;
    }
    // Empty text never enters the loop and counts as encodable.
    return true;
}

} // namespace Cp949
