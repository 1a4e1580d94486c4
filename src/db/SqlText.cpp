#include "SqlText.h"

namespace SqlText {

bool onlyReads(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Blanks, opening parentheses and comments may stand before the first word.
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            if (sql.mid(i, 3) == QLatin1String("/*!") || sql.mid(i, 3) == QLatin1String("/*M"))
                return false; // the server runs what such a comment holds
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (c == QLatin1Char('#') || (sql.mid(i, 2) == QLatin1String("--") &&
                                             (i + 2 >= n || sql.at(i + 2).isSpace()))) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                return false;
            i = end + 1;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && sql.at(end).isLetter())
        ++end;
    const QString word = sql.mid(i, end - i).toUpper();
    return word == QLatin1String("SELECT") || word == QLatin1String("SHOW") ||
           word == QLatin1String("DESCRIBE") || word == QLatin1String("DESC") ||
           word == QLatin1String("EXPLAIN");
}

} // namespace SqlText
