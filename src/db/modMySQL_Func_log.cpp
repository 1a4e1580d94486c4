// The SQL logs: daily statement log, hourly full log and slow log, one
// hex-encoded line per statement.
#include "modMySQL_Func.h"

#include "os/Clock.h"
#include "os/FileAppend.h"
#include "forms/ErrorBox.h"

#include <QFile>
#include <QSet>

namespace modMySQL_Func {
namespace {

// Files whose last write failed; the operator hears of a failing file once,
// and again only after it has worked in between.
QSet<QString>& failingFiles()
{
    static QSet<QString> files;
    return files;
}

struct FileError
{
    int number;
    QString description;
};

FileError fileErrorFrom(FileAppend::Failure failure)
{
    switch (failure) {
    case FileAppend::Failure::PathNotFound:
        return {76, QStringLiteral("Path not found")};
    case FileAppend::Failure::PermissionDenied:
        return {70, QStringLiteral("Permission denied")};
    case FileAppend::Failure::DiskFull:
        return {61, QStringLiteral("Disk full")};
    default:
        return {75, QStringLiteral("Path/File access error")};
    }
}

// Opens, appends one line with CR LF, closes. A failure never reaches the
// statement's caller: the statement has run and its result stands.
void appendLine(const QString& path, const QString& line, const char* procedure)
{
    const FileAppend::Failure failure = FileAppend::append(path, line.toLatin1() + "\r\n");
    if (failure == FileAppend::Failure::None) {
        failingFiles().remove(path);
        return;
    }
    if (failingFiles().contains(path))
        return;
    failingFiles().insert(path);
    const FileError e = fileErrorFrom(failure);
    ReportProcError(e.number, e.description + QStringLiteral(": ") + path, QString::fromLatin1(procedure),
                    QStringLiteral("modMySQL_Func"));
}

QString plainRecord(const QString& SQL, const QString& count, double seconds)
{
    return Clock::now().toString(QStringLiteral("yyMMddHHmmss")) + QLatin1Char('\t') +
           QString::number(seconds, 'g', 15) + QLatin1Char('\t') + SQL + QStringLiteral(";\t -> ") + count;
}

} // namespace

void WriteSQLLog(const QString& SQL, const QString& count, double seconds)
{
    if (g_SQLLogLevel <= 0) {
        WriteSQLSlowLog(SQL, count, seconds, false);
        return;
    }
    const QString line = EncodeLogLine(plainRecord(SQL, count, seconds));
    appendLine(g_SQLLogFile, line, "WriteSQLLog");
    WriteSQLFullLog(line, QString(), seconds, true);
}

void WriteSQLFullLog(const QString& text, const QString& count, double seconds, bool preformatted)
{
    if (g_SQLLogLevel < 2) {
        WriteSQLSlowLog(text, count, seconds, preformatted);
        return;
    }
    const QString line = preformatted ? text : EncodeLogLine(plainRecord(text, count, seconds));
    appendLine(g_SQLFullLogPrefix + Clock::now().toString(QStringLiteral("HH")) + QStringLiteral(".dat"),
               line, "WriteSQLFullLog");
    WriteSQLSlowLog(line, QString(), seconds, true);
}

void WriteSQLSlowLog(const QString& text, const QString& count, double seconds, bool preformatted)
{
    if (seconds < g_SQLSlowTime)
        return;
    const QString line = preformatted ? text : EncodeLogLine(plainRecord(text, count, seconds));
    appendLine(g_SQLSlowLogFile, line, "WriteSQLSlowLog");
}

// Each UTF-16 unit becomes four hex digits; the digits are padded to four as
// below and then written low pair first.
QString EncodeLogLine(const QString& text)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 4);
    for (QChar ch : text) {
        const unsigned u = ch.unicode();
        char piece[4];
        if (u < 0x10) {
            piece[0] = '0', piece[1] = '0', piece[2] = '0', piece[3] = digits[u];
        } else if (u < 0x100) {
            piece[0] = digits[u >> 4], piece[1] = digits[u & 0xF], piece[2] = '0', piece[3] = '0';
        } else {
            // Three-digit units get a leading zero, so every unit keeps four characters.
            piece[0] = digits[(u >> 12) & 0xF], piece[1] = digits[(u >> 8) & 0xF];
            piece[2] = digits[(u >> 4) & 0xF], piece[3] = digits[u & 0xF];
        }
        out += QLatin1Char(piece[2]);
        out += QLatin1Char(piece[3]);
        out += QLatin1Char(piece[0]);
        out += QLatin1Char(piece[1]);
    }
    return out;
}

bool DecodeLogLine(const QString& line, QString* text)
{
    QString trimmed = line;
    while (trimmed.endsWith(QLatin1Char('\r')) || trimmed.endsWith(QLatin1Char('\n')))
        trimmed.chop(1);
    if (trimmed.size() % 4 != 0)
        return false;
    // Nothing but the digits the encoder writes: the number conversion below would also
    // take blanks, signs and a "0x".
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    QString out;
    out.reserve(trimmed.size() / 4);
    for (qsizetype i = 0; i < trimmed.size(); i += 4) {
        // Back to the padded digits: the pair written first is the second one.
        const QString piece = trimmed.mid(i + 2, 2) + trimmed.mid(i, 2);
        bool ok = false;
        const unsigned v = piece.toUInt(&ok, 16);
        if (!ok)
            return false;
        unsigned u;
        if (piece.startsWith(QLatin1String("000"))) {
            u = v; // one digit
        } else if (piece.endsWith(QLatin1String("00")) && !piece.startsWith(QLatin1Char('0'))) {
            // A two-digit unit and a unit of the form XX00 share their encoding. ASCII and the
            // Latin-1 letters win, except where XX00 is a Hangul syllable.
            const unsigned high = v >> 8;
            u = (high >= 0xAC && high <= 0xD7) ? v : high;
        } else {
            u = v;
        }
        out += QChar(static_cast<char16_t>(u));
    }
    *text = out;
    return true;
}

} // namespace modMySQL_Func
