/*
 * Rebuilds a numeric text as a plain decimal string, after taking off blanks, signs, parentheses
 * and thousands separators, and lets DecimalValue convert it. The &H and &O forms are read instead
 * by radixValue as two's complement integers.
 */
#include "IsNumeric.h"

#include "DecimalRead.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

bool isDigit(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (base == 8)
        return u >= '0' && u <= '7';
    if (u >= '0' && u <= '9')
        return true;
    return base == 16 && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'));
}

// "&H..." or "&O...": the digits as a two's complement number of 16 or 32 bits.
std::optional<double> radixValue(QStringView digits, int base)
{
    // Eight hex or eleven octal digits are enough for 32 bits. Longer texts are refused.
    if (digits.isEmpty() || digits.size() > (base == 16 ? 8 : 11))
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        if (!isDigit(c, base))
            return std::nullopt;
        const char16_t u = c.unicode();
        // OR-ing 0x20 lowercases A to F.
        const unsigned digit = u <= '9' ? unsigned(u - '0') : unsigned((u | 0x20) - 'a' + 10);
        value = value * std::uint64_t(base) + digit;
    }
    // Eleven octal digits can exceed 32 bits, for example "&O77777777777".
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    // Hex is 16-bit by its digit count, octal by its value: "&HFFFF" and "&O177777" give -1, while
    // "&H0FFFF" gives 65535.
    if (value <= 0xFFFF && (base == 16 ? digits.size() <= 4 : value <= 0177777))
        return double(std::int16_t(std::uint16_t(value)));
    return double(std::int32_t(std::uint32_t(value)));
}

} // namespace

std::optional<double> NumericValue(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.size() > 2 && t[0] == QLatin1Char('&')) {
        const QChar kind = t[1].toUpper();
        if (kind == QLatin1Char('H'))
            return radixValue(t.mid(2), 16);
        if (kind == QLatin1Char('O'))
            return radixValue(t.mid(2), 8);
        return std::nullopt;
    }

    bool negative = false;
    // A sign inside the parentheses as well is refused: "(-5)" gives none.
    if (t.size() >= 2 && t.front() == QLatin1Char('(') && t.back() == QLatin1Char(')')) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    if (!t.isEmpty() && (t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-'))) {
        if (negative)
            return std::nullopt;
        negative = t.front() == QLatin1Char('-');
        t = t.mid(1).trimmed();
    } else if (!t.isEmpty() && (t.back() == QLatin1Char('+') || t.back() == QLatin1Char('-'))) {
        if (negative)
            return std::nullopt;
        negative = t.back() == QLatin1Char('-');
        t = t.chopped(1).trimmed();
    }

    std::string number;
    qsizetype i = 0;
    int digits = 0;
    // The whole part; a thousands separator only after a digit.
    for (; i < t.size(); ++i) {
        if (isDigit(t[i], 10)) {
            number += char(t[i].unicode());
            ++digits;
        } else if (t[i] != QLatin1Char(',') || digits == 0) {
            break;
        }
    }
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        number += '.';
        for (++i; i < t.size() && isDigit(t[i], 10); ++i) {
            number += char(t[i].unicode());
            ++digits;
        }
    }
    // ".5" is accepted, but "." alone is not.
    if (digits == 0)
        return std::nullopt;
    // A D exponent is written as 'e' for DecimalValue.
    if (i < t.size() && QStringLiteral("EeDd").contains(t[i])) {
        number += 'e';
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            number += char(t[i++].unicode());
        const qsizetype exponentStart = i;
        for (; i < t.size() && isDigit(t[i], 10); ++i)
            number += char(t[i].unicode());
        // An exponent letter needs digits: "1e" is refused.
        if (i == exponentStart)
            return std::nullopt;
    }
    if (i != t.size())
        return std::nullopt;
    // Too small a number is 0, as strtod reads it; too large a one is not numeric.
    const double value = DecimalValue(number);
    // "1e400" reads as infinity and is refused.
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}
