#include "AnsiCodecCp949.h"

#include <windows.h>

#include <climits>

// The system's own code page 949 tables.

namespace {

constexpr UINT CodePage = 949;

int clampedLength(qsizetype length)
{
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

} // namespace

namespace Cp949 {

QByteArray encode(const QString& text)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = clampedLength(text.size());
    QByteArray out;
    if (length == 0)
        return out;
    // No best-fit mapping: it would turn look-alikes such as a full-width apostrophe
    // into the ASCII quote itself, inside text that goes into SQL.
    const int size = ::WideCharToMultiByte(CodePage, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, "?", nullptr);
    if (size <= 0)
        return out;
    out.resize(size);
    out.resize(::WideCharToMultiByte(CodePage, WC_NO_BEST_FIT_CHARS, wide, length, out.data(), size, "?", nullptr));
    return out;
}

char16_t pairCharacter(unsigned char lead, unsigned char trail)
{
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t unit = 0;
    // Only a pair that is one character as a whole counts.
    if (::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, pair, 2, &unit, 1) != 1)
        return 0;
    return static_cast<char16_t>(unit);
}

bool canEncode(const QString& text)
{
    const int length = clampedLength(text.size());
    if (length == 0)
        return true;
    BOOL usedDefault = FALSE;
    const int size = ::WideCharToMultiByte(CodePage, WC_NO_BEST_FIT_CHARS,
                                           reinterpret_cast<const wchar_t*>(text.utf16()), length, nullptr, 0,
                                           nullptr, &usedDefault);
    return size > 0 && !usedDefault;
}

} // namespace Cp949
