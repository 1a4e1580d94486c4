#pragma once
// One small code per Windows edition, ordered by the age of the system so that
// callers can compare ranges (1 to 79: older than Vista).

#include "os/OsVersion.h"

#include <cstdint>

namespace modWinver {

// 0 when the system has no version record (always so on this platform), -1
// for an unknown platform, otherwise the edition's code.
std::int16_t GetOSTypeCode();

// The edition code of a version record that the query returned.
std::int16_t OSTypeCodeOf(const OsVersion::Record& record);

} // namespace modWinver
