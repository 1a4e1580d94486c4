/*
 * Keeps settings as string values in the registry under HKEY_CURRENT_USER, with one key per
 * application and section below root(). GetSetting opens the section key for queries only and
 * falls back to the given default on any failure. SaveSetting creates the keys as needed and
 * writes a REG_SZ value. filePath only names the application's key with its hive, for display.
 */
#include "SettingsStore.h"

#include <windows.h>

#include <vector>

// The store of the classic GetSetting/SaveSetting functions: one registry key
// per application and section under HKEY_CURRENT_USER, string values, so what
// a desk's earlier program stored is read as it is.

namespace SettingsStore {

QString defaultRoot()
{
    return QStringLiteral("Software\\VB and VBA Program Settings");
}

QString filePath(const QString& appName)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + root() + QLatin1Char('\\') + appName;
}

} // namespace SettingsStore

namespace {

std::wstring sectionKey(const QString& appName, const QString& section)
{
    // The key is relative to HKEY_CURRENT_USER: root R, application A and section S give R\A\S, so
    // a test's root keeps its values apart from the real ones.
    return (SettingsStore::root() + QLatin1Char('\\') + appName + QLatin1Char('\\') + section).toStdWString();
}

} // namespace

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue)
{
    HKEY handle = nullptr;
    // A missing application or section key is no error here: the default comes back.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, sectionKey(appName, section).c_str(), 0, KEY_QUERY_VALUE, &handle)
        != ERROR_SUCCESS)
        return defaultValue;
    const std::wstring name = key.toStdWString();
    DWORD type = 0;
    DWORD size = 0;
    QString result = defaultValue;
    // The first query passes no buffer and only learns the type and the size in bytes; values of
    // any type but the two string types leave the default.
    if (::RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS
        && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // One spare zeroed wchar_t beyond the stored size, so a value stored without its NUL still
        // ends in one: 10 bytes give a buffer of 6 characters.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes)
            == ERROR_SUCCESS) {
            // The stored size may or may not count a terminating NUL.
            qsizetype length = static_cast<qsizetype>(bytes / sizeof(wchar_t));
            // Trailing NULs are dropped: "ab" stored with its NUL is 6 bytes, so length 3, cut to
            // 2.
            while (length > 0 && buffer[static_cast<size_t>(length) - 1] == L'\0')
                --length;
            result = QString::fromWCharArray(buffer.data(), length);
        }
    }
    ::RegCloseKey(handle);
    return result;
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value)
{
    HKEY handle = nullptr;
    // Creates the application and section keys when they are missing, or opens them when they
    // exist; only the right to set values is asked for.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, sectionKey(appName, section).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &handle, nullptr)
        != ERROR_SUCCESS)
        return false;
    const std::wstring name = key.toStdWString();
    const std::wstring data = value.toStdWString();
    // The size in bytes counts the terminating NUL, as REG_SZ values are stored: "ab" is written
    // as 6 bytes.
    const LONG rc = ::RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}
