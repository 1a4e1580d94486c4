#pragma once
// Geometry stays in twips in the code; this converts at the widget boundary
// (1440 twips per inch, 15 twips per pixel at 96 dpi).

#include <QRect>
#include <cmath>

namespace Twips {
inline constexpr double PerPixel = 15.0;
inline int toPixels(double twips)
{
    return static_cast<int>(std::lround(twips / PerPixel));
}
inline double fromPixels(int pixels)
{
    return pixels * PerPixel;
}
// A design rectangle (left, top, width, height in twips) in pixels.
inline QRect rect(double left, double top, double width, double height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}
} // namespace Twips
