// The number forms: Val (the leading-number parse), the layout files' number test
// (NumericValue) and the general number text (NumberText15). Each is held against
// strtod or printf("%.15G") where its form is theirs, and against its documented
// rules where it is not. The first input byte picks the form, the rest is its text
// (or, for the number text, the double's bytes).

#include "FuzzCheck.h"

#include "util/IsNumeric.h"
#include "util/NumberText.h"
#include "util/Val.h"

#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

QString shown(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return QString::fromLatin1(text);
}

// strtod of an ASCII text in the C locale, with how much of it was read.
double cStrtod(const std::string& text, size_t* used = nullptr)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (used)
        *used = size_t(end - text.c_str());
    return value;
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// ---- Val -----------------------------------------------------------------

bool isValBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// Val as documented: leading blanks skipped; a sign; digits with one decimal point,
// blanks among them passed over; an exponent only with digits after it; 0 without
// digits. The gathered number is read by strtod.
double documentedVal(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isValBlank(text[i]))
        ++i;
    std::string number;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        number += char(text[i++].unicode());
    bool digits = false, point = false;
    for (; i < n; ++i) {
        if (isDigit(text[i])) {
            number += char(text[i].unicode());
            digits = true;
        } else if (text[i] == QLatin1Char('.') && !point) {
            number += '.';
            point = true;
        } else if (!isValBlank(text[i])) {
            break;
        }
    }
    if (!digits)
        return 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        std::string exponent = "e";
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+')))
            exponent += char(text[j++].unicode());
        const size_t before = exponent.size();
        for (; j < n && isDigit(text[j]); ++j)
            exponent += char(text[j].unicode());
        if (exponent.size() > before)
            number += exponent;
    }
    return cStrtod(number);
}

void checkVal(const QString& text)
{
    const double value = Val(text);
    FUZZ_CHECK(sameDouble(value, documentedVal(text)), QStringLiteral("text"), text, QStringLiteral("Val"),
               shown(value), QStringLiteral("documented"), shown(documentedVal(text)));

    // Where the text is one strtod reads the same way (no blanks inside the number,
    // none of strtod's own forms: hexadecimal, inf, nan, \v or \f), strtod itself.
    qsizetype start = 0;
    while (start < text.size() && isValBlank(text[start]))
        ++start;
    const QString rest = text.mid(start);
    static const QRegularExpression strtodsOwn(QStringLiteral("^[+-]?(0[xX]|[iInN])|[ \\t\\r\\n\\v\\f]"));
    if (rest.contains(strtodsOwn))
        return;
    const double direct = cStrtod(rest.toStdString());
    FUZZ_CHECK(sameDouble(value, direct), QStringLiteral("text"), text, QStringLiteral("Val"), shown(value),
               QStringLiteral("strtod"), shown(direct));
}

// ---- the number test -------------------------------------------------------

// "&H..." and "&O..." as documented: hexadecimal up to four digits a 16-bit, up to
// eight a 32-bit two's complement number; octal a 16-bit one up to 177777, else a
// 32-bit one; the digits read by strtoull.
std::optional<double> documentedRadix(const QString& digits, int base)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    static const QRegularExpression octal(QStringLiteral("^[0-7]{1,11}$"));
    if (!(base == 16 ? hex : octal).match(digits).hasMatch())
        return std::nullopt;
    const unsigned long long value = std::strtoull(digits.toLatin1().constData(), nullptr, base);
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    const bool short16 = base == 16 ? digits.size() <= 4 : value <= 0177777;
    if (short16)
        return double(std::int16_t(std::uint16_t(value)));
    return double(std::int32_t(std::uint32_t(value)));
}

// The number test as documented: blanks around; "&H"/"&O" forms; a sign before or
// after, or parentheses for a negative number; thousands separators after the first
// digit of the whole part; a decimal point; an exponent E or D with its own sign. The
// number, rewritten as strtod's, must be read whole and be finite.
std::optional<double> documentedNumeric(const QString& text)
{
    QString t = text.trimmed();
    if (t.size() > 2 && t[0] == QLatin1Char('&')) {
        if (t[1].toUpper() == QLatin1Char('H'))
            return documentedRadix(t.mid(2), 16);
        if (t[1].toUpper() == QLatin1Char('O'))
            return documentedRadix(t.mid(2), 8);
        return std::nullopt;
    }
    // Parentheses, else a sign in front, else a sign at the end; blanks inside them go.
    QString body;
    bool negative = false;
    if (t.size() >= 2 && t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        body = t.mid(1, t.size() - 2).trimmed();
        static const QRegularExpression signed_(QStringLiteral("^[+-]|[+-]$"));
        if (body.contains(signed_))
            return std::nullopt;
    } else if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negative = t.startsWith(QLatin1Char('-'));
        body = t.mid(1).trimmed();
    } else if (t.endsWith(QLatin1Char('+')) || t.endsWith(QLatin1Char('-'))) {
        negative = t.endsWith(QLatin1Char('-'));
        body = t.chopped(1).trimmed();
    } else {
        body = t;
    }
    static const QRegularExpression number(QStringLiteral(
        "^(?<whole>[0-9][0-9,]*)?(?:\\.(?<fraction>[0-9]*))?(?:[EeDd](?<exponent>[+-]?[0-9]+))?$"));
    const QRegularExpressionMatch n = number.match(body);
    if (!n.hasMatch())
        return std::nullopt;
    QString whole = n.captured(QStringLiteral("whole"));
    const QString fraction = n.captured(QStringLiteral("fraction"));
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    whole.remove(QLatin1Char(','));
    std::string plain = (whole.isEmpty() ? QStringLiteral("0") : whole).toStdString();
    if (!fraction.isEmpty())
        plain += "." + fraction.toStdString();
    if (n.hasCaptured(QStringLiteral("exponent")))
        plain += "e" + n.captured(QStringLiteral("exponent")).toStdString();
    errno = 0;
    size_t used = 0;
    const double value = cStrtod(plain, &used);
    if (used != plain.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

void checkNumeric(const QString& text)
{
    const std::optional<double> value = NumericValue(text);
    const std::optional<double> documented = documentedNumeric(text);
    FUZZ_CHECK(value.has_value() == documented.has_value() && (!value || sameDouble(*value, *documented)),
               QStringLiteral("text"), text, QStringLiteral("NumericValue"),
               value ? shown(*value) : QStringLiteral("none"), QStringLiteral("documented"),
               documented ? shown(*documented) : QStringLiteral("none"));

    // A plain decimal number is numeric exactly when strtod reads all of it to a finite value.
    const QString t = text.trimmed();
    static const QRegularExpression plain(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!plain.match(t).hasMatch())
        return;
    const double direct = cStrtod(t.toStdString());
    if (!std::isfinite(direct)) {
        FUZZ_CHECK(!value, QStringLiteral("text"), text, QStringLiteral("NumericValue"),
                   shown(value.value_or(0)));
        return;
    }
    FUZZ_CHECK(value && sameDouble(*value, direct), QStringLiteral("text"), text,
               QStringLiteral("NumericValue"), value ? shown(*value) : QStringLiteral("none"),
               QStringLiteral("strtod"), shown(direct));
}

// ---- the number text ---------------------------------------------------------

// The number text as documented: 15 significant digits of the exact value with ties
// rounded away from zero, trailing zeros dropped, the exponent form (at least two
// digits) below 10^-4 and from 10^15, no "-0". The exact digits come from printf.
QString documentedText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (value == 0)
        return QStringLiteral("0");
    // Every double has an exact decimal form of at most 767 significant digits.
    static char exact[1200];
    std::snprintf(exact, sizeof exact, "%.800e", std::fabs(value));
    std::string digits;
    const char* p = exact;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    int exponent = std::atoi(p + 1);
    const bool roundUp = digits[15] >= '5';
    digits.resize(15);
    if (roundUp) {
        int i = 14;
        for (; i >= 0 && digits[size_t(i)] == '9'; --i)
            digits[size_t(i)] = '0';
        if (i >= 0) {
            ++digits[size_t(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.resize(15);
            ++exponent;
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string text = value < 0 ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        char e[8];
        std::snprintf(e, sizeof e, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += e;
    } else if (exponent < 0) {
        text += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const size_t wholeDigits = size_t(exponent) + 1;
        if (digits.size() <= wholeDigits)
            text += digits + std::string(wholeDigits - digits.size(), '0');
        else
            text += digits.substr(0, wholeDigits) + "." + digits.substr(wholeDigits);
    }
    return QString::fromStdString(text);
}

// True when the exact value lies halfway between two 15-digit numbers.
bool isTie(double value)
{
    static char exact[1200];
    std::snprintf(exact, sizeof exact, "%.800e", std::fabs(value));
    std::string digits;
    for (const char* p = exact; *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    return digits[15] == '5' && digits.find_first_not_of('0', 16) == std::string::npos;
}

void checkText(double value)
{
    const QString text = NumberText15(value);
    NumberTextBuffer buffer;
    FUZZ_CHECK(NumberText15(value, buffer) == text, QStringLiteral("value"), shown(value));
    FUZZ_CHECK(text == QString::number(value, 'g', 15), QStringLiteral("value"), shown(value),
               QStringLiteral("NumberText15"), text, QStringLiteral("QString::number"),
               QString::number(value, 'g', 15));
    FUZZ_CHECK(text == documentedText(value), QStringLiteral("value"), shown(value),
               QStringLiteral("NumberText15"), text, QStringLiteral("documented"), documentedText(value));
    // printf rounds ties to even, writes "-0", upper case and "-nan": elsewhere it agrees.
    if (std::isnan(value) || value == 0 || (std::isfinite(value) && isTie(value)))
        return;
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.15G", value);
    FUZZ_CHECK(text == QString::fromLatin1(printed).toLower(), QStringLiteral("value"), shown(value),
               QStringLiteral("NumberText15"), text, QStringLiteral("printf"), QString::fromLatin1(printed));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString text = QString::fromUtf8(rest);
    switch (data[0] % 4) {
    case 0:
        checkVal(text);
        break;
    case 1:
        checkNumeric(text);
        break;
    case 2:
        // The text of a number from a text, so that round and short numbers come up often.
        checkText(
            cStrtod(rest.left(rest.indexOf('\0') < 0 ? rest.size() : rest.indexOf('\0')).toStdString()));
        checkText(Val(text));
        break;
    case 3:
        if (rest.size() >= 8) {
            double value;
            std::memcpy(&value, rest.constData(), sizeof value);
            checkText(value);
        }
        break;
    }
    return 0;
}
