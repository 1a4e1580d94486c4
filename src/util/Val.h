#pragma once

#include <QString>
#include <QStringView>

// The number at the start of a text, the way a leading-number parse reads it:
// leading blanks skipped, digits (with one decimal point, a sign and an
// exponent) taken up to the first character that cannot continue a number,
// 0 when there is no number at all.
double Val(QStringView text);
inline double Val(const QString& text)
{
    return Val(QStringView(text));
}
