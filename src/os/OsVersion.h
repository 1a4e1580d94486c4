#pragma once
// The system version record of the platform the program was first written
// for. Windows answers with its real record; Linux has no such record, and
// there the query fails unless a test supplies one.

#include <cstdint>
#include <functional>
#include <optional>

namespace OsVersion {

// The record's size field must hold this before the query.
inline constexpr std::uint32_t ExtendedRecordSize = 156;

enum Platform : std::uint32_t { Win32s = 0, Windows = 1, WindowsNT = 2 };
enum ProductType : std::uint8_t { Workstation = 1, DomainController = 2, Server = 3 };
inline constexpr std::uint16_t SuitePersonal = 0x0200;

struct Record
{
    std::uint32_t size = ExtendedRecordSize;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0; // the 95 family keeps its version in the high 16 bits
    std::uint32_t platformId = 0;
    std::uint16_t suiteMask = 0;
    std::uint8_t productType = 0;
};

// Fills record; false when the platform has no version record. A record
// whose size field is not the extended size is refused.
bool query(Record& record);

// The platform's own record, or nothing (one file per platform).
std::optional<Record> systemRecord();

// Tests answer the query themselves; an empty function restores the platform's answer.
void setQuerySource(std::function<std::optional<Record>()> source);

} // namespace OsVersion
