#pragma once
// The number test of the layout files: a text counts as numeric in the forms the original
// program's number test took, not only in the plain decimal form.

#include <QStringView>

#include <optional>

// The value of a numeric text, or none. Accepted, with blanks around it: a sign before or
// after the number, or parentheses for a negative one; digits with thousands separators
// (",") in the whole part ("1,234"); a decimal point; an exponent (E or D, with its own sign);
// and the hexadecimal and octal forms "&H1F" and "&O17" (up to four digits a 16-bit, up to
// eight a 32-bit two's complement number, as such literals were read).
std::optional<double> NumericValue(QStringView text);
