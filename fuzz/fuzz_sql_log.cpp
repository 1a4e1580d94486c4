// SQL log lines. An arbitrary line never crashes the reader, and a line it takes is
// hex digits, four to a unit, as the writer writes them. A statement the runner logs
// reads back from the log file as that statement, on one line, where the encoding
// keeps it apart: the documented reading of the units whose encodings coincide
// (U+00XX and U+XX00) is checked too. The first input byte picks the mode; the rest
// is the line (Latin-1, as sqllogread reads a file) or the statement (UTF-16).

#include "FuzzCheck.h"

#include "db/SqlLogReader.h"
#include "db/modMySQL_Func.h"
#include "os/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

namespace {

// The unit a reader gets back for a unit written: U+00XX and U+XX00 (XX from 10 on)
// are written alike, and read as the Hangul syllable where U+XX00 is one, else as
// U+00XX.
char16_t readBack(char16_t unit)
{
    const unsigned high = unit >> 8, low = unit & 0xFF;
    const auto hangulRow = [](unsigned byte) { return byte >= 0xAC && byte <= 0xD7; };
    if (low == 0 && high >= 0x10 && !hangulRow(high))
        return char16_t(high);
    if (high == 0 && low >= 0x10 && hangulRow(low))
        return char16_t(low << 8);
    return unit;
}

void checkArbitraryLine(const QByteArray& bytes)
{
    const QString line = QString::fromLatin1(bytes).trimmed();
    QString text;
    if (!ReadableLogLine(line, &text))
        return;
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{4})*$"));
    FUZZ_CHECK(hex.match(line).hasMatch(), QStringLiteral("line"), line, QStringLiteral("read as"), text);
    QString record;
    FUZZ_CHECK(modMySQL_Func::DecodeLogLine(line, &record) && record.size() == line.size() / 4,
               QStringLiteral("line"), line);
}

void checkWrittenStatement(const QString& statement, unsigned char tail)
{
    static const QString folder = FuzzCheck::scratchFolder("sql_log");
    static const QString path = folder + QStringLiteral("/SQLLog_0304.dat");
    static const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    Clock::setNowSource([] { return when; });
    modMySQL_Func::g_SQLLogLevel = 1;
    modMySQL_Func::g_SQLLogFile = path;
    modMySQL_Func::g_SQLSlowLogFile = folder + QStringLiteral("/slow.dat");
    modMySQL_Func::g_SQLSlowTime = 1e300;
    QFile::remove(path);

    const double seconds = (tail & 0x7F) * 0.016;
    const QString count = QString::number(int(tail) - 1);
    modMySQL_Func::WriteSQLLog(statement, count, seconds);

    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), QStringLiteral("statement"), statement);
    const QByteArray written = file.readAll();
    // One line of hex digits, four to each unit of the record, ended by CR LF.
    static const QRegularExpression oneLine(QStringLiteral("^([0-9A-F]{4})+\\r\\n$"));
    FUZZ_CHECK(oneLine.match(QString::fromLatin1(written)).hasMatch(), QStringLiteral("statement"), statement,
               QStringLiteral("written"), written);

    QString text;
    FUZZ_CHECK(ReadableLogLine(QString::fromLatin1(written).trimmed(), &text), QStringLiteral("statement"),
               statement);
    QString expected;
    for (const QChar c : statement)
        expected += QChar(readBack(c.unicode()));
    expected.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    expected = QStringLiteral("2026-03-04 05:06:07  ") + QString::number(seconds, 'g', 15) +
               QStringLiteral("s  ") + expected + QStringLiteral("  -> ") + count;
    FUZZ_CHECK(text == expected, QStringLiteral("statement"), statement, QStringLiteral("read"), text,
               QStringLiteral("expected"), expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        checkArbitraryLine(rest);
    } else {
        // The statement as UTF-16 units, any of them; the last odd byte sets the time and count.
        const QString statement(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2);
        checkWrittenStatement(statement, static_cast<unsigned char>(rest.back()));
    }
    return 0;
}
