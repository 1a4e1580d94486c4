/*
 * Appends bytes through the Win32 file API, opening the file or creating it when it is missing.
 * The first error met is mapped to a Failure. Unlike the Linux build, it sets no permissions on
 * the file.
 */
#include "FileAppend.h"

#include <QDir>

#include <windows.h>

namespace FileAppend {
namespace {

Failure failureFrom(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return Failure::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return Failure::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Failure::PermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Failure::DiskFull;
    default:
        return Failure::Other;
    }
}

} // namespace

Failure append(const QString& path, const QByteArray& bytes)
{
    // Win32 paths take backslashes, so "C:/logs/a.txt" becomes "C:\logs\a.txt".
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Append-only access: every write lands at the end, also with other writers.
    const HANDLE file = ::CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failureFrom(::GetLastError());
    DWORD error = ERROR_SUCCESS;
    DWORD written = 0;
    // A write that succeeds but writes fewer bytes than given is reported as a full disk, as on
    // Linux.
    if (!::WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        error = ::GetLastError();
    else if (written != static_cast<DWORD>(bytes.size()))
        error = ERROR_DISK_FULL;
    // A close error counts only when the write succeeded, so the first failure is what the caller
    // sees.
    if (!::CloseHandle(file) && error == ERROR_SUCCESS)
        error = ::GetLastError();
    return failureFrom(error);
}

} // namespace FileAppend
