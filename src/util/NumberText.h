#pragma once

#include <QLatin1StringView>
#include <QString>

#include <array>

// A double as QString::number(value, 'g', 15) writes it: 15 significant
// digits, trailing zeros dropped, the exponent form for exponents below -4 or
// from 15 on, ties rounded away from zero and no "-0". Written out here because
// the general conversion takes a slow path for many of the values a search
// fills its grid with.
QString NumberText15(double value);
// The same written into a buffer of the caller's, for a text that needs no string of its own.
using NumberTextBuffer = std::array<char, 32>;
QLatin1StringView NumberText15(double value, NumberTextBuffer& buffer);
