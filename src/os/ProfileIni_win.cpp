#include "ProfileIni.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <windows.h>
// The functions defined here, not the system's macros of the same names.
#undef GetPrivateProfileString
#undef WritePrivateProfileString

#include <vector>

// The system's own profile functions. A file without a byte-order mark is read
// and written in the system code page, as every profile file of the desks is.

namespace {

std::wstring wide(const QString& text)
{
    return text.toStdWString();
}

// Without a folder the system would look in the Windows folder.
std::wstring nativePath(const QString& filePath)
{
    return wide(QDir::toNativeSeparators(QFileInfo(filePath).absoluteFilePath()));
}

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int bufferSize, const QString& filePath)
{
    if (bufferSize <= 0)
        return QString();
    std::vector<wchar_t> buffer(static_cast<size_t>(bufferSize), L'\0');
    const DWORD length = ::GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(),
                                                    wide(defaultValue).c_str(), buffer.data(),
                                                    static_cast<DWORD>(bufferSize), nativePath(filePath).c_str());
    return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& filePath)
{
    if (!ProfileCanHold(section, key, value))
        return false;
    return ::WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), wide(value).c_str(),
                                        nativePath(filePath).c_str()) != FALSE;
}

std::optional<QString> ReadProfileValue(const QString& section, const QString& key, const QString& filePath)
{
    // The section's lines as the system gives them: "key=value", NUL-separated.
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = ::GetPrivateProfileSectionW(wide(section).c_str(), buffer.data(),
                                                     static_cast<DWORD>(buffer.size()), nativePath(filePath).c_str());
    const QStringList lines =
        QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length)).split(QChar(0), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return std::nullopt;
}
