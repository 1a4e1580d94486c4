#pragma once
// Code page 949 (Korean) behind AnsiCodec, one file per platform: iconv on
// Linux, the system's own tables on Windows.

#include <QByteArray>
#include <QString>

namespace Cp949 {

// Characters without a form in the code page become "?".
QByteArray encode(const QString& text);
// The character of one two-byte sequence, or 0 when the pair is no character.
char16_t pairCharacter(unsigned char lead, unsigned char trail);
bool canEncode(const QString& text);

} // namespace Cp949
