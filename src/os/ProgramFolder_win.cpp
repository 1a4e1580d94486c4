/*
 * On Windows, gives the executable's path from GetModuleFileNameW, with '/' separators.
 */
#include "ProgramFolder.h"

#include <QDir>

#include <windows.h>

#include <vector>

namespace ProgramFolder {

QString executablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return QString();
        // A length equal to the buffer size means the path was cut short, so the buffer doubles
        // (260, 520, ...) and the call repeats. A length of zero means failure and gives an empty
        // text.
        if (length < buffer.size())
            return QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace ProgramFolder
