/*
 * Reads the running Windows version through ntdll's RtlGetVersion, looked up at run time, and
 * copies its fields into a Record.
 */
#include "OsVersion.h"

#include <windows.h>

namespace OsVersion {

std::optional<Record> systemRecord()
{
    // RtlGetVersion tells the truth; GetVersionEx answers what the manifest lets it.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    // ntdll is loaded in every Windows process, so it needs no LoadLibrary, and the handle needs
    // no freeing.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return std::nullopt;
    const auto rtlGetVersion =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOEXW info{};
    // The size field tells the call which structure it gets. The extended size asks for the suite
    // mask and product type as well.
    info.dwOSVersionInfoSize = sizeof info;
    // RtlGetVersion returns an NTSTATUS, and 0 means success.
    if (!rtlGetVersion || rtlGetVersion(&info) != 0)
        return std::nullopt;
    Record record;
    record.majorVersion = info.dwMajorVersion;
    record.minorVersion = info.dwMinorVersion;
    record.buildNumber = info.dwBuildNumber;
    record.platformId = info.dwPlatformId;
    record.suiteMask = info.wSuiteMask;
    record.productType = info.wProductType;
    return record;
}

} // namespace OsVersion
