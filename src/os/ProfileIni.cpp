/*
 * Decides whether a section, key and value can be written to a profile file and read back
 * unchanged.
 */
#include "ProfileIni.h"

bool ProfileCanHold(const QString& section, const QString& key, const QString& value)
{
    const auto breaksLine = [](const QString& text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
               text.contains(QChar(0));
    };
    // The key is checked trimmed, so " [x" is refused just like "[x".
    const QString k = key.trimmed();
    return !breaksLine(section) && !breaksLine(key) && !breaksLine(value) &&
           !section.contains(QLatin1Char(']')) && !k.contains(QLatin1Char('=')) &&
           !k.startsWith(QLatin1Char('['));
}
