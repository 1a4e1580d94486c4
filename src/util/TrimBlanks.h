#pragma once

#include <QStringView>

// The text without the blanks (U+0020) at either end, as a trim of the
// original platform does it: a tab or a full-width space is a character.
inline QStringView TrimBlanks(QStringView text)
{
    while (!text.isEmpty() && text.front() == u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}
