// The read/change test of statements (SqlText::onlyReads), which decides whether a
// statement may be sent again after its answer was lost. A statement the server could
// execute as a change is never taken for a read. "Could" is judged here by a lexer of
// its own written after the server's (MariaDB's sql_lex.cc): its blanks (ASCII only),
// its comments ("--" only before a blank or control character, "#" to the line's end,
// executable "/*!" and "/*M!"), strings under both quoting modes, numbers that end
// where a name may start ("1e5INTO" is a number and INTO), and names of any other
// characters. The input is the statement, UTF-8.

#include "FuzzCheck.h"

#include "db/SqlText.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace {

struct Token
{
    enum Kind { Name, Number, Text, Punctuation } kind;
    QString text; // a name in upper case
};

bool isServerBlank(char16_t u)
{
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

bool isDigit(char16_t u)
{
    return u >= '0' && u <= '9';
}

bool isNameCharacter(char16_t u)
{
    return isDigit(u) || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' ||
           u >= 0x80;
}

// The server's tokens; nothing where it refuses the statement (a string or comment
// left open); a token "/*!" for an executable comment, whose text it runs.
std::optional<std::vector<Token>> serverTokens(const QString& s, bool backslashEscapes)
{
    std::vector<Token> tokens;
    const qsizetype n = s.size();
    auto at = [&](qsizetype i) -> char16_t { return i < n ? s[i].unicode() : 0; };
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = at(i);
        if (isServerBlank(c)) {
            ++i;
            continue;
        }
        if (c == '/' && at(i + 1) == '*') {
            if (at(i + 2) == '!' || (at(i + 2) == 'M' && at(i + 3) == '!')) {
                tokens.push_back({Token::Punctuation, QStringLiteral("/*!")});
                return tokens;
            }
            qsizetype j = i + 2;
            while (j + 1 < n && !(at(j) == '*' && at(j + 1) == '/'))
                ++j;
            if (j + 1 >= n)
                return std::nullopt;
            i = j + 2;
            continue;
        }
        // The server takes "--" as a comment before any blank or control character
        // (and at the very end); that it does so before more characters than the
        // test under check only ever hides less. Such a comment ends at the line's
        // end or at a NUL.
        if (c == '#' ||
            (c == '-' && at(i + 1) == '-' && i + 2 < n && (at(i + 2) < 0x20 || isServerBlank(at(i + 2))))) {
            while (i < n && at(i) != '\n' && at(i) != 0)
                ++i;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    return std::nullopt;
                if (c != '`' && backslashEscapes && at(j) == '\\') {
                    j += 2;
                    continue;
                }
                if (at(j) == c) {
                    if (at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            tokens.push_back({Token::Text, s.mid(i, j + 1 - i)});
            i = j + 1;
            continue;
        }
        if (isDigit(c) || (c == '.' && isDigit(at(i + 1)))) {
            // Digits with a fraction or an exponent make a number, whatever follows;
            // digits followed by another name character make a name.
            qsizetype j = i;
            while (isDigit(at(j)))
                ++j;
            const auto exponentAt = [&](qsizetype e) {
                return (at(e) == 'e' || at(e) == 'E') &&
                       (isDigit(at(e + 1)) || ((at(e + 1) == '+' || at(e + 1) == '-') && isDigit(at(e + 2))));
            };
            if (at(j) == '.' || exponentAt(j) || !isNameCharacter(at(j))) {
                if (at(j) == '.') {
                    ++j;
                    while (isDigit(at(j)))
                        ++j;
                }
                if (exponentAt(j)) {
                    j += 2;
                    while (isDigit(at(j)))
                        ++j;
                }
                tokens.push_back({Token::Number, s.mid(i, j - i)});
                i = j;
                continue;
            }
        }
        if (isNameCharacter(c)) {
            qsizetype j = i;
            while (j < n && isNameCharacter(at(j)))
                ++j;
            tokens.push_back({Token::Name, s.mid(i, j - i).toUpper()});
            i = j;
            continue;
        }
        tokens.push_back({Token::Punctuation, QString(QChar(c))});
        ++i;
    }
    return tokens;
}

// Built-in functions that change nothing, and the words that take a parenthesis.
const QSet<QString>& pureCalls()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        const QString list = QStringLiteral(
            "SELECT FROM WHERE AND OR NOT XOR IN EXISTS ON USING JOIN AS UNION ALL ANY SOME DISTINCT LIKE "
            "BETWEEN IS "
            "WHEN THEN ELSE CASE BY HAVING ROW AGAINST MATCH INTERVAL WITH SHOW EXPLAIN DESCRIBE DESC COUNT "
            "SUM MIN "
            "MAX AVG GROUP_CONCAT STD STDDEV VARIANCE BIT_AND BIT_OR BIT_XOR IF IFNULL NULLIF COALESCE "
            "GREATEST "
            "LEAST ISNULL CONCAT CONCAT_WS SUBSTRING SUBSTR MID LEFT RIGHT LENGTH CHAR_LENGTH "
            "CHARACTER_LENGTH UPPER "
            "LOWER UCASE LCASE TRIM LTRIM RTRIM REPLACE LOCATE INSTR POSITION LPAD RPAD HEX UNHEX FORMAT "
            "REVERSE "
            "REPEAT SPACE ASCII ORD CHAR FIELD FIND_IN_SET ELT CAST CONVERT BINARY ABS CEIL CEILING FLOOR "
            "ROUND "
            "TRUNCATE MOD SIGN NOW CURDATE CURTIME CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP SYSDATE DATE "
            "TIME "
            "TIMESTAMP YEAR MONTH DAY DAYOFMONTH DAYOFWEEK HOUR MINUTE SECOND DATE_FORMAT DATE_ADD DATE_SUB "
            "DATEDIFF "
            "TIMESTAMPDIFF UNIX_TIMESTAMP FROM_UNIXTIME STR_TO_DATE CONNECTION_ID DATABASE SCHEMA USER "
            "CURRENT_USER "
            "VERSION FOUND_ROWS MASTER_POS_WAIT MASTER_GTID_WAIT DECIMAL SIGNED UNSIGNED INT INTEGER");
        for (const QString& name : list.split(QLatin1Char(' ')))
            set.insert(name);
        return set;
    }();
    return names;
}

// What the server could run as a change: anything but a SELECT, SHOW, DESCRIBE or
// EXPLAIN; a second statement; writing a file or variables (INTO); locking rows;
// ANALYZE, which runs what it analyses; a sequence's next value; a statement word of
// a change; a stored function (any call of a name not known as a pure built-in, or
// of a name qualified by its database).
bool couldChange(const std::vector<Token>& tokens)
{
    if (!tokens.empty() && tokens.back().text == QLatin1String("/*!"))
        return true;
    size_t i = 0;
    while (i < tokens.size() && tokens[i].text == QLatin1String("("))
        ++i;
    if (i >= tokens.size() || tokens[i].kind != Token::Name)
        return true;
    static const QStringList reads = {QStringLiteral("SELECT"), QStringLiteral("SHOW"),
                                      QStringLiteral("DESCRIBE"), QStringLiteral("DESC"),
                                      QStringLiteral("EXPLAIN")};
    if (!reads.contains(tokens[i].text))
        return true;
    static const QStringList changes = {
        QStringLiteral("INTO"),    QStringLiteral("OUTFILE"),  QStringLiteral("DUMPFILE"),
        QStringLiteral("LOCK"),    QStringLiteral("ANALYZE"),  QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),  QStringLiteral("INSERT"),   QStringLiteral("NEXTVAL"),
        QStringLiteral("SETVAL"),  QStringLiteral("NEXT"),     QStringLiteral("SET"),
        QStringLiteral("CALL"),    QStringLiteral("DO"),       QStringLiteral("LOAD"),
        QStringLiteral("HANDLER"), QStringLiteral("PROCEDURE")};
    for (size_t k = i; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.text == QLatin1String(";") && k + 1 < tokens.size())
            return true;
        if (t.kind != Token::Name)
            continue;
        if (changes.contains(t.text))
            return true;
        if (t.text == QLatin1String("FOR") && k + 1 < tokens.size() &&
            tokens[k + 1].text == QLatin1String("SHARE"))
            return true;
        if (k + 1 < tokens.size() && tokens[k + 1].text == QLatin1String("(")) {
            if (k > 0 && tokens[k - 1].text == QLatin1String("."))
                return true;
            if (!pureCalls().contains(t.text))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!SqlText::onlyReads(sql))
        return 0;
    for (const bool escapes : {true, false}) {
        // A statement the server refuses changes nothing.
        const auto tokens = serverTokens(sql, escapes);
        FUZZ_CHECK(!tokens || !couldChange(*tokens), QStringLiteral("statement"), sql,
                   QStringLiteral("backslash escapes"),
                   escapes ? QStringLiteral("on") : QStringLiteral("off"));
    }
    return 0;
}
