/*
 * Gives no record, so query returns false here unless a test source is set.
 */
#include "OsVersion.h"

namespace OsVersion {

std::optional<Record> systemRecord()
{
    return std::nullopt;
}

} // namespace OsVersion
