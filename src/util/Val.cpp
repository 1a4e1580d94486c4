#include "Val.h"

#include "DecimalRead.h"

#include <optional>
#include <string>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

namespace {

// A whole number of up to 15 digits (blanks among them passed over) is exact as a double and
// needs no conversion: answers it, or nothing when the text holds more than that.
std::optional<double> wholeNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    const bool negative = i < n && text[i] == QLatin1Char('-');
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    qint64 whole = 0;
    int digits = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            if (++digits > 15)
                return std::nullopt;
            whole = whole * 10 + (c.unicode() - '0');
        } else if (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')) {
            return std::nullopt;
        } else if (!isBlank(c)) {
            break;
        }
    }
    if (digits == 0)
        return 0.0;
    return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
}

} // namespace

double Val(QStringView text)
{
    if (const std::optional<double> whole = wholeNumber(text))
        return *whole;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    // The digits are gathered as ASCII in a small string: a grid fill calls this
    // hundreds of thousands of times, and short numbers then allocate nothing.
    std::string number;
    auto put = [&](char c) { number.push_back(c); };
    const bool negative = i < n && text[i] == QLatin1Char('-');
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        put(char(text[i++].unicode()));
    bool digits = false, point = false;
    // A whole number of up to 15 digits is exact as a double: it needs no conversion.
    qint64 whole = 0;
    int wholeDigits = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            put(char(c.unicode()));
            digits = true;
            if (!point && ++wholeDigits <= 15)
                whole = whole * 10 + (c.unicode() - '0');
        } else if (c == QLatin1Char('.') && !point) {
            put('.');
            point = true;
        } else if (!isBlank(c)) { // blanks inside a number are passed over
            break;
        }
    }
    if (!digits)
        return 0;
    // An exponent only counts with digits after it.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+')))
            exponent.push_back(char(text[j++].unicode()));
        const size_t before = exponent.size();
        while (j < n && isDigit(text[j]))
            exponent.push_back(char(text[j++].unicode()));
        if (exponent.size() > before)
            number += exponent;
    }
    if (!point && wholeDigits <= 15 && number.find('e') == std::string::npos)
        return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    // Too large a number is infinite, as strtod reads it, not 0: a caller that needs a
    // finite one refuses it.
    return DecimalValue(number);
}
