#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using U128 = unsigned __int128;

// a * 2^s == b
bool equalsShifted(U128 a, int s, U128 b)
{
    if (s < 0)
        return equalsShifted(b, -s, a);
    if (s >= 128 || a > (b >> s))
        return false;
    return (a << s) == b;
}

// True when |value| equals t * 10^k exactly, t a 16-digit integer ending in 5.
// A double m * 2^e (m below 2^53) can equal such a number only for k within
// -22..22: beyond, t or m would have to hold a power of five above 10^16.
bool isExactly(double value, std::uint64_t t, int k)
{
    if (k < -22 || k > 22)
        return false;
    int e = 0;
    const double fraction = std::frexp(std::fabs(value), &e);
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    e -= 53;
    U128 pow5 = 1;
    for (int i = 0; i < (k < 0 ? -k : k); ++i)
        pow5 *= 5;
    // m * 2^e == t * 5^k * 2^k
    return k < 0 ? equalsShifted(U128(m) * pow5, e - k, t) : equalsShifted(m, e - k, U128(t) * pow5);
}

// Whole numbers of 1024ths (sizes in KiB among them) below 10^9 have an exact decimal form of
// at most 19 digits; when it has at most 15 significant digits it is the text itself, written
// here from integers. Answers its length, or 0 for any other number.
qsizetype shortExactText(double value, char* out)
{
    if (!(std::fabs(value) < 1e9))
        return 0;
    const double scaled = value * 1024; // exact: a power of two
    if (scaled != std::trunc(scaled))
        return 0;
    const auto n = static_cast<std::uint64_t>(std::fabs(scaled));
    const std::uint64_t whole = n >> 10;
    std::uint64_t fraction = (n & 1023) * 9765625; // the ten decimals of (n & 1023) / 1024
    char decimals[10];
    int places = 0;
    if (fraction != 0) {
        for (int i = 9; i >= 0; --i, fraction /= 10)
            decimals[i] = char('0' + fraction % 10);
        places = 10;
        while (decimals[places - 1] == '0')
            --places;
    }
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    const int wholeDigits = int(end - digits);
    int significant = whole != 0 ? wholeDigits + places : places;
    for (int i = 0; whole == 0 && i < places && decimals[i] == '0'; ++i)
        --significant;
    if (significant > 15)
        return 0;
    char* o = out;
    if (value < 0)
        *o++ = '-';
    std::memcpy(o, digits, size_t(wholeDigits));
    o += wholeDigits;
    if (places > 0) {
        *o++ = '.';
        std::memcpy(o, decimals, size_t(places));
        o += places;
    }
    return qsizetype(o - out);
}

} // namespace

QString NumberText15(double value)
{
    NumberTextBuffer buffer;
    return NumberText15(value, buffer).toString();
}

QLatin1StringView NumberText15(double value, NumberTextBuffer& buffer)
{
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
        std::strcpy(buffer.data(), text);
        return QLatin1StringView(buffer.data(), qsizetype(std::strlen(text)));
    }
    if (value == 0)
        return QLatin1StringView("0");
    if (const qsizetype n = shortExactText(value, buffer.data()))
        return QLatin1StringView(buffer.data(), n);

    // The 15 digits, correctly rounded with ties to even, and the exponent.
    char sci[32];
    const auto done = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[16];
    int n = 0;
    for (; p < done.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[n++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), done.ptr, exponent);

    // A tie the even rule rounded down is rounded up, away from zero.
    if ((digits[14] - '0') % 2 == 0) {
        std::uint64_t t = 0;
        for (int i = 0; i < 15; ++i)
            t = t * 10 + std::uint64_t(digits[i] - '0');
        if (isExactly(value, t * 10 + 5, exponent - 15)) {
            int i = 14;
            for (; i >= 0 && digits[i] == '9'; --i)
                digits[i] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1';
                ++exponent;
            }
        }
    }
    while (n > 1 && digits[n - 1] == '0')
        --n;

    char* out = buffer.data();
    int o = 0;
    if (negative)
        out[o++] = '-';
    if (exponent < -4 || exponent >= 15) {
        out[o++] = digits[0];
        if (n > 1) {
            out[o++] = '.';
            std::memcpy(out + o, digits + 1, size_t(n - 1));
            o += n - 1;
        }
        out[o++] = 'e';
        out[o++] = exponent < 0 ? '-' : '+';
        const int a = exponent < 0 ? -exponent : exponent;
        if (a >= 100)
            out[o++] = char('0' + a / 100);
        out[o++] = char('0' + a / 10 % 10);
        out[o++] = char('0' + a % 10);
    } else if (exponent < 0) {
        out[o++] = '0';
        out[o++] = '.';
        for (int i = -1; i > exponent; --i)
            out[o++] = '0';
        std::memcpy(out + o, digits, size_t(n));
        o += n;
    } else {
        for (int i = 0; i <= exponent; ++i)
            out[o++] = i < n ? digits[i] : '0';
        if (n > exponent + 1) {
            out[o++] = '.';
            std::memcpy(out + o, digits + exponent + 1, size_t(n - exponent - 1));
            o += n - exponent - 1;
        }
    }
    return QLatin1StringView(out, o);
}
