/*
 * Outside Windows, a file's block is read by parsing the file's own bytes.
 */
#include "VersionBlock.h"

namespace VersionBlock {

QByteArray read(const QString& filePath)
{
    return parse(filePath);
}

} // namespace VersionBlock
