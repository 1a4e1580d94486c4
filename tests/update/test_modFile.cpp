/*
 * GoogleTest cases for reading version information from executables: PE and ELF fixtures whose
 * paths come from build macros, cut-off copies of them, and hand-made UTF-16 blocks fed to
 * VersionEntries. RecordingDialogs collects the message boxes that failures raise, and each test
 * checks how many were raised and, where it matters, their text. A readable block always yields 13
 * entries in the StandardEntries order.
 */
#include "update/modFile.h"

#include "RecordingDialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using modFile::GetFileVer;
using modFile::GetFileVerNum;

namespace {

// Text is the code unit with value 1 that must come right before a key for the key to count.
const QString Nul(QChar(0));
const QString Text(QChar(1));

// Little-endian code units of a text that may hold NUL and type units.
QByteArray blockOf(const QString& units)
{
    QByteArray bytes;
    for (const QChar c : units) {
        // The low byte comes first: "A" becomes 0x41 0x00, and Nul becomes two zero bytes.
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString errorText(int number, const char* description)
{
    return QStringLiteral("Error %1 (%2) in procedure GetFileVer of Module mdlFile").arg(number).arg(description);
}

// The fixed order puts FileVersion at index 2, ProductVersion at 7 and Language at 12, the indices
// the tests below check. Keys that are absent read "Not specified".
const QStringList StandardEntries = {
    "CompanyName: 온결소프트",     "FileDescription: 계정 관리",     "FileVersion: 2.01.0130",
    "InternalName: versioned",     "LegalCopyright: (c) 2009",       "OriginalFilename: versioned.exe",
    "ProductName: C/S 관리자",     "ProductVersion: 2.01.0130",      "Comments: Not specified",
    "LegalTrademarks: Not specified", "PrivateBuild: Not specified", "SpecialBuild: Not specified",
    "Language: Korean",
};

class StandardBlock : public ::testing::TestWithParam<const char*>
{
};

// The same entries from a resource compiler's PE file and from this platform's ELF section.
TEST_P(StandardBlock, GivesEntriesAndShortNumbers)
{
    RecordingDialogs dialogs;
    const QString path = QString::fromUtf8(GetParam());
    EXPECT_EQ(GetFileVer(path), StandardEntries);
    // From "2.01.0130", the first call gives "2.01.130", dropping the third part's leading zero,
    // and the second keeps only "2.01".
    EXPECT_EQ(GetFileVerNum(path, true, false), "2.01.130");
    EXPECT_EQ(GetFileVerNum(path, false, false), "2.01");
    EXPECT_EQ(dialogs.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StandardBlock, ::testing::Values(PE_FIXTURE, ELF_STANDARD));

TEST(GetFileVerNum, ValueWithoutPointIsFormattedOnlyWhenNormalising)
{
    RecordingDialogs dialogs;
    // "0042" has no point. It becomes "42" in the first form, "" in silence with the third
    // argument true, and "" with an error-5 box otherwise.
    EXPECT_EQ(GetFileVer(ELF_NO_POINT)[2], "FileVersion: 0042");
    EXPECT_EQ(GetFileVerNum(ELF_NO_POINT, true, false), "42");
    EXPECT_EQ(dialogs.count(), 0);

    EXPECT_EQ(GetFileVerNum(ELF_NO_POINT, false, true), "");
    EXPECT_EQ(dialogs.count(), 0);

    dialogs.expect();
    EXPECT_EQ(GetFileVerNum(ELF_NO_POINT, false, false), "");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, errorText(5, "Invalid procedure call or argument"));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::None);
    EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::Ok);
}

TEST(GetFileVer, KeyNamesMatchWithTheirExactCase)
{
    RecordingDialogs dialogs;
    // This fixture's FileVersion key differs only in case, so it is not found, while
    // ProductVersion is.
    const QStringList entries = GetFileVer(ELF_KEY_CASE);
    ASSERT_EQ(entries.size(), 13);
    EXPECT_EQ(entries[2], "FileVersion: Not specified");
    EXPECT_EQ(entries[7], "ProductVersion: 2.01.0130");
    // "Not specified" has no point and is no number: it stays as it is.
    EXPECT_EQ(GetFileVerNum(ELF_KEY_CASE, true, false), "Not specified");
    EXPECT_EQ(dialogs.count(), 0);
}

TEST(GetFileVer, FileWithoutVersionInformation)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MZ but nothing else\n");
    f.close();

    RecordingDialogs dialogs;
    // A text file that starts with "MZ", a fixture without a block and a missing file all give an
    // empty list. Each gives "" in silence with the third argument true, and one error-9 box with
    // it false, hence 3 boxes in total.
    for (const QString& path : {text, QString(FIXTURE_WITHOUT_BLOCK), dir.filePath("missing.exe")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(GetFileVer(path).isEmpty());
        EXPECT_EQ(GetFileVerNum(path, true, true), "");
        dialogs.expect();
        EXPECT_EQ(GetFileVerNum(path, true, false), "");
        EXPECT_EQ(dialogs.last().text, errorText(9, "Subscript out of range"));
    }
    EXPECT_EQ(dialogs.count(), 3);
}

TEST(VersionEntries, SearchRulesOverTheRawBlock)
{
    // "xx" is the filler before the Text unit and the eight-digit table id that follows
    // StringFileInfo.
    const QString stringTable = QStringLiteral("xx") + Text + "040a04b0" + Nul;
    const struct
    {
        QString units;
        QString fileVersion;
        QString language;
    } cases[] = {
        // The value follows the key's NUL directly, or after one unit of padding.
        {Text + "FileVersion" + Nul + "1.2" + Nul, "FileVersion: 1.2", "Language"},
        {Text + "FileVersion" + Nul + Nul + "1.2" + Nul, "FileVersion: 1.2", "Language"},
        // The first occurrence counts; a key without the type unit before it is no key.
        {"FileVersion" + Nul + "9" + Nul + Text + "FileVersion" + Nul + "1" + Nul + Text + "FileVersion" + Nul + "2",
         "FileVersion: 1", "Language"},
        // Language: the first string table after StringFileInfo, its id upper-cased.
        {Text + "StringFileInfo" + Nul + stringTable, "FileVersion: Not specified",
         "Language: Spanish (Traditional Sort)"},
        {Text + "StringFileInfo" + Nul + "xx" + Text + "7f0004b0" + Nul, "FileVersion: Not specified", "Language: "},
    };
    for (const auto& c : cases) {
        const QStringList entries = modFile::VersionEntries(blockOf(c.units));
        ASSERT_EQ(entries.size(), 13);
        EXPECT_EQ(entries[2], c.fileVersion) << c.units.toStdString();
        EXPECT_EQ(entries[12], c.language) << c.units.toStdString();
    }
}

// A damaged executable has no version information or its entries; it never
// makes the reader step outside the file.
TEST(GetFileVer, TruncatedExecutables)
{
    QTemporaryDir dir;
    for (const char* fixture : {PE_FIXTURE, ELF_STANDARD}) {
        QFile source(QString::fromUtf8(fixture));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        // The step is about a three-hundredth of the file, at least 1 byte; a 30000-byte file is
        // cut at 0, 100, 200 bytes and onward, and never at its full length.
        const qsizetype step = qMax<qsizetype>(1, bytes.size() / 300);
        for (qsizetype length = 0; length < bytes.size(); length += step) {
            const QString path = dir.filePath("cut.exe");
            QFile cut(path);
            ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
            cut.write(bytes.left(length));
            cut.close();
            const QStringList entries = GetFileVer(path);
            // A cut file gives all 13 entries or none at all, never a partial list.
            EXPECT_TRUE(entries.isEmpty() || entries.size() == 13) << fixture << " cut at " << length;
        }
    }
}

} // namespace
