#include "ProfileIni.h"

#include "AnsiCodec.h"
#include "WholeFile.h"

#include <QStringDecoder>

#include <vector>

namespace {

// A line as the file holds it: its bytes and its own line end ("\r\n", "\n", or nothing
// for a last line without one). Writing a key rewrites that key's line only; every other
// byte stays as it was, whatever its encoding.
struct Line
{
    QByteArray text;
    QByteArray end;
};

struct File
{
    std::vector<Line> lines;
    QByteArray eol = "\r\n";
    // There is a file that could not be read whole: it reads as empty, and is not written.
    bool unreadable = false;
};

File readFile(const QString& filePath)
{
    File result;
    QByteArray bytes;
    const WholeFile::ReadResult read = WholeFile::read(filePath, bytes);
    result.unreadable = read == WholeFile::ReadResult::Failed;
    if (read != WholeFile::ReadResult::Read)
        return result;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        Line line;
        if (lf < 0) {
            line.text = bytes.mid(start);
            start = bytes.size();
        } else {
            const bool crlf = lf > start && bytes[lf - 1] == '\r';
            line.text = bytes.mid(start, lf - start - (crlf ? 1 : 0));
            line.end = crlf ? QByteArray("\r\n") : QByteArray("\n");
            start = lf + 1;
        }
        result.lines.push_back(line);
    }
    if (!result.lines.empty() && result.lines.front().end == "\n")
        result.eol = "\n";
    return result;
}

// UTF-8 where the bytes are valid UTF-8, else the Korean code page the Windows program wrote in.
QString decodeLine(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return AnsiCodec(AnsiCodec::Kind::Cp949).decode(bytes.constData(), bytes.size());
}

bool isSectionHeader(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool isKeyLine(const QString& line, const QString& key, QString* value)
{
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
std::pair<qsizetype, qsizetype> findSection(const std::vector<Line>& lines, const QString& section)
{
    qsizetype first = -1;
    const auto count = static_cast<qsizetype>(lines.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray& text = lines[static_cast<size_t>(i)].text;
        QString name;
        if (!text.trimmed().startsWith('[') || !isSectionHeader(decodeLine(text), &name))
            continue;
        if (first >= 0)
            return {first, i};
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            first = i + 1;
    }
    return {first, count};
}

} // namespace

std::optional<QString> ReadProfileValue(const QString& section, const QString& key, const QString& filePath)
{
    const File file = readFile(filePath);
    const auto [first, end] = findSection(file.lines, section.trimmed());
    if (first < 0)
        return std::nullopt;
    for (qsizetype i = first; i < end; ++i) {
        QString value;
        if (isKeyLine(decodeLine(file.lines[static_cast<size_t>(i)].text), key.trimmed(), &value))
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
        if (result.size() >= 2 &&
            (result.front() == QLatin1Char('"') || result.front() == QLatin1Char('\'')) &&
            result.back() == result.front())
            result = result.mid(1, result.size() - 2);
    }
    return result.left(bufferSize - 1);
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& filePath)
{
    if (!ProfileCanHold(section, key, value))
        return false;
    File file = readFile(filePath);
    if (file.unreadable)
        return false;
    std::vector<Line>& lines = file.lines;
    const Line newLine{(key.trimmed() + QLatin1Char('=') + value).toUtf8(), file.eol};
    const auto insertAt = [&](qsizetype at, std::initializer_list<Line> added) {
        // A last line without its line end gets one before anything follows it.
        if (at == static_cast<qsizetype>(lines.size()) && !lines.empty() && lines.back().end.isEmpty())
            lines.back().end = file.eol;
        lines.insert(lines.begin() + at, added);
    };
    const auto [first, end] = findSection(lines, section.trimmed());
    if (first < 0) {
        insertAt(
            static_cast<qsizetype>(lines.size()),
            {Line{(QLatin1Char('[') + section.trimmed() + QLatin1Char(']')).toUtf8(), file.eol}, newLine});
    } else {
        qsizetype replaced = -1;
        for (qsizetype i = first; i < end && replaced < 0; ++i)
            if (isKeyLine(decodeLine(lines[static_cast<size_t>(i)].text), key.trimmed(), nullptr))
                replaced = i;
        if (replaced >= 0) {
            lines[static_cast<size_t>(replaced)].text = newLine.text;
        } else {
            // After the section's last non-blank line, so a blank separator stays below it.
            qsizetype at = end;
            while (at > first && lines[static_cast<size_t>(at - 1)].text.trimmed().isEmpty())
                --at;
            insertAt(at, {newLine});
        }
    }

    QByteArray bytes;
    for (const Line& line : lines)
        bytes += line.text + line.end;
    // Profile files hold the program's settings, the remembered password among them.
    return WholeFile::writeOwnerOnly(filePath, bytes);
}
