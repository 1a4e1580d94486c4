/*
 * Parses the text with std::from_chars, which ignores the locale. When from_chars reports the
 * value out of range, magnitude estimates the decimal exponent from the text itself, which decides
 * between infinity and zero. The sign is stripped first and applied at the end.
 */
#include "DecimalRead.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The decimal exponent of the number's first significant digit, enough to tell a
// number too large for a double from one too small. Clamped far beyond either end.
long magnitude(std::string_view number)
{
    // The clamp keeps position and exponent from overflowing long on very long digit runs.
    constexpr long Far = 100000;
    size_t i = 0;
    if (i < number.size() && (number[i] == '-' || number[i] == '+'))
        ++i;
    long position = 0; // digits before the point, less leading zeros
    bool significant = false;
    long leadingFractionZeros = 0;
    bool point = false;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        if (number[i] == '.') {
            point = true;
        } else if (!significant && number[i] == '0') {
            if (point)
                ++leadingFractionZeros;
        } else {
            significant = true;
            if (!point && position < Far)
                ++position;
        }
    }
    long exponent = 0;
    if (i < number.size()) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;
        for (; i < number.size(); ++i)
            exponent = std::min(Far, exponent * 10 + (number[i] - '0'));
        if (negative)
            exponent = -exponent;
    }
    // "12e5" gives 1 + 5 = 6. "0.00123e-400" has two leading fraction zeros, giving -3 - 400 =
    // -403.
    return (position > 0 ? position - 1 : -leadingFractionZeros - 1) + exponent;
}

} // namespace

double DecimalValue(std::string_view number)
{
    const bool negative = !number.empty() && number.front() == '-';
    std::string_view digits = number;
    // from_chars refuses a leading '+', so both signs are removed here.
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        value = magnitude(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc() || end != digits.data() + digits.size())
        value = 0;
    // Applying the sign last gives -0 for "-1e-400".
    return negative ? -value : value;
}
