// Log line encoding, quoting and the leading-number parse: no database needed.
#include "db/SqlLogReader.h"
#include "db/modMySQL_Func.h"
#include "util/Val.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace modMySQL_Func;

namespace {

// The expected strings follow a rule by range. Units 0x10 to 0xFF are written as "00" and their
// two hex digits (A is 0041). Other units are written low byte first (tab is 0900, U+D55C is 5CD5,
// U+0100 is 0001).
TEST(EncodeLogLine, FourDigitsPerUnitAsSpecifiedPerRange)
{
    struct Case
    {
        QString text;
        QString encoded;
    } cases[] = {
        {"abc", "006100620063"},
        {"\t\r\n", "09000D000A00"},
        {"A ;", "00410020003B"},
        {QString(QChar(0xAC00)), "00AC"},
        {QString(QChar(0xD55C)), "5CD5"},
        {QString(QChar(0x00FF)), "00FF"},
        // Units with three hex digits keep four characters, so what follows stays aligned.
        {QString(QChar(0x0100)) + "A", "00010041"},
        {QString(QChar(0x0FFF)) + "A", "FF0F0041"},
        {QString(QChar(0x0391)) + "b", "91030062"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeLogLine(c.text), c.encoded) << c.text.toStdString();

    const QString mixed = QStringLiteral("SELECT '한글' x");
    const QString encoded = EncodeLogLine(mixed);
    // Every UTF-16 unit takes four characters, so the 13 units of this text give 52.
    EXPECT_EQ(encoded.size(), mixed.size() * 4);
    EXPECT_TRUE(encoded.startsWith("0053")); // S
    EXPECT_TRUE(encoded.contains("5CD5"));   // 한 is U+D55C
}

TEST(DecodeLogLine, ReadsBackWhatTheEncoderWrote)
{
    const QString texts[] = {
        QStringLiteral(
            "260101235959\t0.016\tUPDATE app_priv SET app_active = 0 WHERE user_id = 'kim';\t -> 1"),
        QStringLiteral("SELECT * FROM app_priv WHERE bigo2 = '로벤지사후불정산' AND x = '가글'\r\nAND y"),
        QStringLiteral("Ω ĀāĂ ÿ é ~"),
    };
    for (const QString& text : texts) {
        QString back;
        // A line as read from a log file still ends in CRLF, and the decoder accepts that ending.
        ASSERT_TRUE(DecodeLogLine(EncodeLogLine(text) + "\r\n", &back));
        EXPECT_EQ(back, text);
    }
    QString ignored;
    // Only the digits the encoder writes: the number conversion alone would take blanks,
    // signs and a "0x" too.
    for (const char* line : {"00410", "ZZZZ", " 041", "+041", "0x41", "00\r\n41", "0041 "})
        EXPECT_FALSE(DecodeLogLine(QString::fromLatin1(line), &ignored)) << line;
}

// The record is turned into a readable line. The stamp becomes a date and time, the seconds get an
// "s", the newline inside the statement becomes a blank, the closing semicolon is dropped, and the
// fields are joined by two blanks.
TEST(ReadableLogLine, PrintsOneStatementPerLine)
{
    const QString record = QStringLiteral("261212235959\t3.5\tSELECT '김철수'\nFROM app_user;\t -> 12");
    QString text;
    ASSERT_TRUE(ReadableLogLine(EncodeLogLine(record), &text));
    EXPECT_EQ(text, QStringLiteral("2026-12-12 23:59:59  3.5s  SELECT '김철수' FROM app_user  -> 12"));
    EXPECT_FALSE(ReadableLogLine("not hex", &text));
}

// The returned text has quotes and backslashes doubled and stops at the first NUL. The argument is
// rewritten with only its quotes doubled, so for '\' the result is ''\\'' and the argument becomes
// ''\''.
TEST(SQLQuote, DoublesQuotesEverywhereAndBackslashesOnlyInTheResult)
{
    struct Case
    {
        QString in;
        QString result;
        QString writtenBack;
    } cases[] = {
        {"O'Brien", "O''Brien", "O''Brien"},
        {"C:\\temp", "C:\\\\temp", "C:\\temp"},
        {QStringLiteral("ab") + QChar(0) + "cd", "ab", "ab"},
        {"'\\'", "''\\\\''", "''\\''"},
        {"", "", ""},
        {"차단", "차단", "차단"},
    };
    for (Case c : cases) {
        QString variable = c.in;
        EXPECT_EQ(SQLQuote(variable), c.result) << c.in.toStdString();
        EXPECT_EQ(variable, c.writtenBack) << c.in.toStdString();
    }
}

// Val reads the leading number and skips blanks inside it ("1 2" is 12). It stops at a second
// point or a bare exponent ("1e" is 1) and gives 0 when no digit leads.
TEST(Val, ReadsTheLeadingNumber)
{
    struct Case
    {
        const char* text;
        double value;
    } cases[] = {
        {"2.8", 2.8}, {"6.0", 6.0}, {"1.5", 1.5},   {"", 0},      {"abc", 0}, {"  42xyz", 42}, {"0.5", 0.5},
        {"-3", -3},   {"1 2", 12},  {"3.5.1", 3.5}, {"1e2", 100}, {"1e", 1},  {".5", 0.5},
        // Whole numbers around the length read without a conversion.
        {"00000012345678", 12345678}, {"123456789012345", 123456789012345.0},
        {"1234567890123456789", 1234567890123456789.0}, {"+7", 7}, {"-12 3", -123}, {"12e3", 12000},
        // Beyond a double: infinite as strtod reads it (not 0), and 0 for one too small.
        {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0}, {"4e-320", 4e-320},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.value) << c.text;
}

} // namespace
