#pragma once
// Checks the grid's property setters share: a value out of its range fails the
// way the control fails, with "Invalid property value".

#include "SpreadGrid.h"

namespace SpreadGridChecks {

inline void requireRange(int value, int min, int max)
{
    if (value < min || value > max)
        throw ControlError::invalidPropertyValue();
}

inline void requireColor(int rgb)
{
    requireRange(rgb, 0, 0xffffff);
}

} // namespace SpreadGridChecks
