#include "modWinver.h"

#include "forms/ErrorBox.h"

#include <new>

namespace modWinver {
namespace {

std::int16_t nt6Code(const OsVersion::Record& record)
{
    const bool workstation = record.productType == OsVersion::Workstation;
    switch (record.minorVersion) {
    case 0:
        return workstation ? 80 : 100; // Vista, Server 2008
    case 1:
        return workstation ? 90 : 105; // 7, Server 2008 R2
    case 2:
        return 110; // 8, or a newer system answering for compatibility
    default:
        return 999;
    }
}

} // namespace

std::int16_t OSTypeCodeOf(const OsVersion::Record& record)
{
    // The 95 family keeps its version number in the high half of the build field.
    const std::uint32_t build = record.buildNumber & 0xFFFF;
    switch (record.platformId) {
    case OsVersion::Win32s:
        return 1;
    case OsVersion::Windows:
        if (build < 1111)
            return 10;
        if (build < 1998)
            return 15;
        if (build < 3000)
            return 20;
        return 30;
    case OsVersion::WindowsNT:
        if (build < 2000)
            return 40;
        if (build < 2500)
            return 50;
        if (build < 3500)
            return (record.suiteMask & OsVersion::SuitePersonal) ? 62 : 64;
        if (build < 6000)
            return 70;
        return nt6Code(record);
    default:
        return -1;
    }
}

std::int16_t GetOSTypeCode()
{
    OsVersion::Record record;
    record.size = OsVersion::ExtendedRecordSize;
    try {
        if (!OsVersion::query(record))
            return 0;
    } catch (const std::bad_alloc&) {
        // An unread record would classify as the oldest system; report and leave it unclassified.
        ReportProcError(7, QStringLiteral("Out of memory"), QStringLiteral("GetOSTypeCode"),
                        QStringLiteral("modWinver"));
        return 0;
    }
    return OSTypeCodeOf(record);
}

} // namespace modWinver
