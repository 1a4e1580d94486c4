#pragma once

#include <string_view>

// The value of a decimal number text, [sign] digits [. digits] [e [sign] digits], as
// strtod reads it in the C locale whatever the program's locale: correctly rounded,
// infinity (with the sign) when it is too large for a double and zero (with the sign)
// when it is too small. Zero for a text that is not such a number.
double DecimalValue(std::string_view number);
