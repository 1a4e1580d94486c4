#include "VersionBlock.h"

#include <QDir>

#include <windows.h>

namespace VersionBlock {

QByteArray read(const QString& filePath)
{
    const std::wstring path = QDir::toNativeSeparators(filePath).toStdWString();
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size < 6)
        return {};
    QByteArray block(static_cast<qsizetype>(size), '\0');
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return {};
    // The system appends room of its own after the block; its first word is its length.
    const auto length = static_cast<quint16>(static_cast<quint8>(block[0]) | (static_cast<quint8>(block[1]) << 8));
    if (length < 6 || length > block.size())
        return {};
    block.truncate(length);
    return block;
}

} // namespace VersionBlock
