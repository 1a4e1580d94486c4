/*
 * Reads REG_SZ values below HKEY_LOCAL_MACHINE with two RegGetValueW calls, the first for the size
 * in bytes and the second for the text.
 */
#include "Registry.h"

#include <windows.h>

#include <vector>

namespace Registry {

std::optional<QString> machineString(const QString& key, const QString& name)
{
    const std::wstring keyName = key.toStdWString();
    const std::wstring valueName = name.toStdWString();
    DWORD bytes = 0;
    // Passing no buffer asks only for the size. A missing key, a missing value or a value of
    // another type gives nothing.
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, keyName.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                       &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    // One wchar_t beyond the reported size keeps a terminating NUL; for example, 20 bytes give a
    // buffer of 11 characters.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, keyName.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr,
                       buffer.data(), &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    // Reads up to the first NUL.
    return QString::fromWCharArray(buffer.data());
}

} // namespace Registry
