/*
 * Reads and writes INI-style profile files as lists of lines. readLines loads a file and notes its
 * line ending, findSection finds the body of a section, and isKeyLine matches a key within that
 * body. ReadProfileValue and GetPrivateProfileString read through these. WritePrivateProfileString
 * edits the lines and writes them back through a QSaveFile, in the ending it found. Section and
 * key names match without regard to case, and the first match wins.
 */
#include "ProfileIni.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

struct Lines
{
    QStringList lines;
    // A file with any CRLF, or with no line feeds at all, is written back with CRLF.
    QString eol = QStringLiteral("\r\n");
};

Lines readLines(const QString& filePath)
{
    Lines result;
    QFile file(filePath);
    // A file that cannot be opened reads as no lines, so a write to it then starts the file
    // afresh.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QString text = QString::fromUtf8(file.readAll());
    if (!text.contains(QLatin1String("\r\n")) && text.contains(QLatin1Char('\n')))
        result.eol = QStringLiteral("\n");
    // "a CRLF b CRLF" splits into a plus CR, b plus CR and an empty last piece. The carriage
    // returns are chopped and the empty piece dropped, which leaves a and b.
    result.lines = text.split(QLatin1Char('\n'));
    for (QString& line : result.lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    return result;
}

bool isSectionHeader(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    // Text after the first ']' is ignored: "[ Main ] ; note" names the section Main.
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool isKeyLine(const QString& line, const QString& key, QString* value)
{
    // The key ends at the first '='. The value is everything after it, blanks kept.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = line.mid(eq + 1);
    return true;
}

// Range [first, end) of the section's body lines, or first = -1 when absent.
std::pair<qsizetype, qsizetype> findSection(const QStringList& lines, const QString& section)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!isSectionHeader(lines[i], &name))
            continue;
        // The body ends at the next header of any name, so a later section with the same name is
        // never reached.
        if (first >= 0)
            return {first, i};
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            first = i + 1;
    }
    return {first, lines.size()};
}

} // namespace

std::optional<QString> ReadProfileValue(const QString& section, const QString& key, const QString& filePath)
{
    const Lines file = readLines(filePath);
    const auto [first, end] = findSection(file.lines, section.trimmed());
    if (first < 0)
        return std::nullopt;
    for (qsizetype i = first; i < end; ++i) {
        QString value;
        if (isKeyLine(file.lines[i], key.trimmed(), &value))
            return value;
    }
    return std::nullopt;
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int bufferSize, const QString& filePath)
{
    if (bufferSize <= 0)
        return QString();
    QString result = defaultValue;
    if (const std::optional<QString> raw = ReadProfileValue(section, key, filePath)) {
        // Blanks around the value go, and one pair of matching quotes around it.
        result = raw->trimmed();
        // '  "abc"  ' becomes abc, while unmatched quotes such as "abc' stay as they are. A value
        // that is present but empty gives an empty string, not the default.
        if (result.size() >= 2 &&
            (result.front() == QLatin1Char('"') || result.front() == QLatin1Char('\'')) &&
            result.back() == result.front())
            result = result.mid(1, result.size() - 2);
    }
    // The result is cut to bufferSize - 1 characters, and the default is cut too: bufferSize 3
    // turns abc into ab.
    return result.left(bufferSize - 1);
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& filePath)
{
    Lines file = readLines(filePath);
    const QString newLine = key.trimmed() + QLatin1Char('=') + value;
    const auto [first, end] = findSection(file.lines, section.trimmed());
    if (first < 0) {
        file.lines << QLatin1Char('[') + section.trimmed() + QLatin1Char(']') << newLine;
    } else {
        bool replaced = false;
        // Only the first matching key is replaced; any later duplicates in the section stay.
        for (qsizetype i = first; i < end && !replaced; ++i) {
            if (isKeyLine(file.lines[i], key.trimmed(), nullptr)) {
                file.lines[i] = newLine;
                replaced = true;
            }
        }
        if (!replaced) {
            // After the section's last non-blank line, so a blank separator stays below it.
            qsizetype at = end;
            // With the lines [A], x=1, a blank line and [B], section A spans 1 to 3. The blank
            // line moves the insertion point to 2, so y=2 goes right after x=1 and the blank line
            // stays above [B].
            while (at > first && file.lines[at - 1].trimmed().isEmpty())
                --at;
            file.lines.insert(at, newLine);
        }
    }

    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Every line ends with the file's line ending, the last line included; whether the write
    // succeeded is judged through commit.
    out.write((file.lines.join(file.eol) + file.eol).toUtf8());
    return out.commit();
}
