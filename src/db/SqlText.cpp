#include "SqlText.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

#include <vector>

namespace SqlText {
namespace {

// The statement as the server's lexer sees it, reduced to what the test needs: words
// (runs of the characters of names, digits among them) and single punctuation
// characters. Strings, quoted names and comments are passed over; an executable
// comment, or text that does not end a string or comment, makes the statement
// unreadable.
struct Token
{
    QString word; // upper case; empty for punctuation
    QChar punctuation;
};

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' || u >= 0x80 ||
           isDigit(c);
}

// The blanks of the server's lexer: ASCII only (a no-break space is part of a name there).
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

bool lex(const QString& sql, bool backslashEscapes, std::vector<Token>& tokens)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (isBlank(c)) {
            ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // "/*!" and "/*M!" hold text the server runs; "/*M" is refused with them.
            if (i + 2 < n && (sql[i + 2] == QLatin1Char('!') || sql[i + 2] == QLatin1Char('M')))
                return false;
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (c == QLatin1Char('#') || (c == QLatin1Char('-') && next == QLatin1Char('-') && i + 2 < n &&
                                             sql[i + 2].unicode() <= 0x20)) {
            // To the line's end; a NUL ends it too, which shows more of the statement, never less.
            qsizetype end = i;
            while (end < n && sql[end] != QLatin1Char('\n') && sql[end] != QChar(0))
                ++end;
            i = end;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const bool escapes = backslashEscapes && c != QLatin1Char('`');
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return false;
                if (escapes && sql[j] == QLatin1Char('\\')) {
                    ++j;
                } else if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c)
                        ++j; // a doubled quote stands for itself
                    else
                        break;
                }
            }
            i = j + 1;
            tokens.push_back({QString(), QLatin1Char('\'')});
        } else if (isWordCharacter(c)) {
            qsizetype end = i;
            while (end < n && isWordCharacter(sql[end]))
                ++end;
            tokens.push_back({sql.mid(i, end - i).toUpper(), QChar()});
            i = end;
        } else {
            tokens.push_back({QString(), c});
            ++i;
        }
    }
    return true;
}

// Words that make a read something else, wherever they stand.
const QSet<QString>& changingWords()
{
    static const QSet<QString> words = {
        QStringLiteral("INTO"),      QStringLiteral("OUTFILE"), QStringLiteral("DUMPFILE"),
        QStringLiteral("LOCK"),      QStringLiteral("SHARE"),   QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),    QStringLiteral("INSERT"),  QStringLiteral("ANALYZE"),
        QStringLiteral("PROCEDURE"), QStringLiteral("NEXT"),    QStringLiteral("PREVIOUS"),
        QStringLiteral("SET"),       QStringLiteral("CALL"),    QStringLiteral("DO"),
        QStringLiteral("HANDLER"),   QStringLiteral("LOAD"),    QStringLiteral("NEXTVAL"),
        QStringLiteral("SETVAL"),    QStringLiteral("LASTVAL"),
    };
    return words;
}

// Names that may stand before "(" in a read: the clauses and operators that take a
// parenthesis, and the built-in functions that change nothing.
const QSet<QString>& readingCalls()
{
    static const QSet<QString> names = [] {
        const QString list = QStringLiteral(
            "SELECT FROM WHERE AND OR NOT XOR IN EXISTS ON USING JOIN AS UNION ALL ANY SOME DISTINCT LIKE "
            "BETWEEN IS WHEN THEN ELSE CASE BY HAVING ROW AGAINST MATCH INTERVAL WITH SHOW EXPLAIN DESCRIBE "
            "DESC COUNT SUM MIN MAX AVG GROUP_CONCAT STD STDDEV VARIANCE BIT_AND BIT_OR BIT_XOR IF IFNULL "
            "NULLIF COALESCE GREATEST LEAST ISNULL CONCAT CONCAT_WS SUBSTRING SUBSTR MID LEFT RIGHT LENGTH "
            "CHAR_LENGTH CHARACTER_LENGTH UPPER LOWER UCASE LCASE TRIM LTRIM RTRIM REPLACE LOCATE INSTR "
            "POSITION LPAD RPAD HEX UNHEX FORMAT REVERSE REPEAT SPACE ASCII ORD CHAR FIELD FIND_IN_SET ELT "
            "CAST CONVERT BINARY ABS CEIL CEILING FLOOR ROUND TRUNCATE MOD SIGN NOW CURDATE CURTIME "
            "CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP SYSDATE DATE TIME TIMESTAMP YEAR MONTH DAY "
            "DAYOFMONTH DAYOFWEEK HOUR MINUTE SECOND DATE_FORMAT DATE_ADD DATE_SUB DATEDIFF TIMESTAMPDIFF "
            "UNIX_TIMESTAMP FROM_UNIXTIME STR_TO_DATE CONNECTION_ID DATABASE SCHEMA USER CURRENT_USER "
            "VERSION "
            "FOUND_ROWS MASTER_POS_WAIT MASTER_GTID_WAIT DECIMAL SIGNED UNSIGNED INT INTEGER");
        const QStringList words = list.split(QLatin1Char(' '));
        return QSet<QString>(words.begin(), words.end());
    }();
    return names;
}

// A number ends where its digits do ("1e5INTO" is a number and INTO), so a word is
// looked at in its parts between digits as well as whole.
bool holdsChangingWord(const QString& word)
{
    if (changingWords().contains(word))
        return true;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= word.size(); ++i) {
        if (i == word.size() || isDigit(word[i])) {
            if (i > start && changingWords().contains(word.mid(start, i - start)))
                return true;
            start = i + 1;
        }
    }
    return false;
}

bool isNumber(const QString& word)
{
    return std::all_of(word.begin(), word.end(), isDigit);
}

bool readsIn(const std::vector<Token>& tokens)
{
    size_t i = 0;
    while (i < tokens.size() && tokens[i].punctuation == QLatin1Char('('))
        ++i;
    if (i >= tokens.size())
        return false;
    const QString& first = tokens[i].word;
    if (first != QLatin1String("SELECT") && first != QLatin1String("SHOW") &&
        first != QLatin1String("DESCRIBE") && first != QLatin1String("DESC") &&
        first != QLatin1String("EXPLAIN"))
        return false;
    for (size_t k = i; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.punctuation == QLatin1Char(';')) {
            // A second statement; only the end may follow.
            if (k + 1 < tokens.size())
                return false;
            continue;
        }
        if (t.word.isEmpty())
            continue;
        if (holdsChangingWord(t.word))
            return false;
        if (t.word == QLatin1String("FOR") && k + 1 < tokens.size() &&
            (tokens[k + 1].word == QLatin1String("UPDATE") || tokens[k + 1].word == QLatin1String("SHARE")))
            return false;
        const bool called = k + 1 < tokens.size() && tokens[k + 1].punctuation == QLatin1Char('(');
        const bool qualified = k > 0 && tokens[k - 1].punctuation == QLatin1Char('.');
        if (called && !isNumber(t.word) && (qualified || !readingCalls().contains(t.word)))
            return false;
    }
    return true;
}

} // namespace

bool onlyReads(const QString& sql)
{
    // Read with backslash escapes and without (NO_BACKSLASH_ESCAPES, ANSI_QUOTES): the
    // server's mode decides where a string ends, so both readings must be reads.
    for (const bool escapes : {true, false}) {
        std::vector<Token> tokens;
        if (!lex(sql, escapes, tokens) || !readsIn(tokens))
            return false;
    }
    return true;
}

} // namespace SqlText
