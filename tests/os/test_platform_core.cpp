/*
 * Unit tests of the platform layer: profile files read and written by Windows-style profile
 * functions, per-application settings files, the code page converter, the clock and the in-memory
 * and in-place recordset. Settings root and clock sources are process-wide overrides, so each test
 * that sets one clears it again with an empty value before it ends.
 */
#include "os/AnsiCodec.h"
#include "os/Clock.h"
#include "os/ProfileIni.h"
#include "db/Recordset.h"
#include "os/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// A file that cannot be opened reads as an empty string.
QString readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// A failed ASSERT here returns from this helper only; the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ProfileIni, ReadsWithWindowsRules)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("a.ini");
    // A comment line, CRLF line ends, blanks around a value, a quoted value and the same key in
    // two sections.
    writeAll(ini, "; comment\r\n[FormPosition]\r\nLeft = 1234.5 \r\nQuoted=\"x y\"\r\n[Other]\r\nLeft=9\r\n");
    // Section and key names match whatever their case, and the blanks around the value are
    // dropped.
    EXPECT_EQ(GetPrivateProfileString("formposition", "LEFT", "d", 100, ini), "1234.5");
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "Quoted", "d", 100, ini), "x y");
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "Missing", "dflt", 100, ini), "dflt");
    EXPECT_EQ(GetPrivateProfileString("Nowhere", "Left", "", 100, ini), "");
    EXPECT_EQ(GetPrivateProfileString("Other", "Left", "", 100, ini), "9");
    // A buffer of n characters holds n - 1 of the value.
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "Left", "", 4, ini), "123");
    // A buffer of one character leaves room for none.
    EXPECT_EQ(GetPrivateProfileString("FormPosition", "Left", "", 1, ini), "");
    EXPECT_EQ(GetPrivateProfileString("S", "K", "default", 100, dir.filePath("missing.ini")), "default");

    // The raw text keeps its quotes (and, but for Windows' own profile functions,
    // its blanks); a missing key is told from an empty value.
#ifdef Q_OS_WIN
    EXPECT_EQ(ReadProfileValue("FormPosition", "Left", ini), QString("1234.5"));
#else
    // Elsewhere the raw text is the bytes after '=' as they stand, blanks included.
    EXPECT_EQ(ReadProfileValue("FormPosition", "Left", ini), QString(" 1234.5 "));
#endif
    EXPECT_EQ(ReadProfileValue("FormPosition", "Quoted", ini), QString("\"x y\""));
    // A missing key gives nullopt, where an empty value would give an empty string.
    EXPECT_EQ(ReadProfileValue("FormPosition", "Missing", ini), std::nullopt);
    EXPECT_EQ(ReadProfileValue("Nowhere", "Left", ini), std::nullopt);
}

TEST(ProfileIni, WritesKeepOtherLinesAndCreateWhatIsMissing)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("b.ini");
    // A new file is made with CRLF line ends.
    ASSERT_TRUE(WritePrivateProfileString("LPID", "root", "17", ini));
    EXPECT_EQ(readAll(ini), "[LPID]\r\nroot=17\r\n");

    // A file with LF line ends, a comment, a blank line and a key with blanks around '='.
    writeAll(ini, "; keep me\n[LPID]\nroot=17\nother = 5\n\n[LPID2]\nroot=3\n");
    ASSERT_TRUE(WritePrivateProfileString("lpid", "ROOT", "18", ini));
    ASSERT_TRUE(WritePrivateProfileString("LPID", "new", "1", ini));
    ASSERT_TRUE(WritePrivateProfileString("Third", "k", "v", ini));
    // The matched key takes the spelling of the call, a new key goes after the section's last key
    // and before its blank line, a new section goes at the end, and LF stays the line end
    // throughout.
    EXPECT_EQ(readAll(ini),
              "; keep me\n[LPID]\nROOT=18\nother = 5\nnew=1\n\n[LPID2]\nroot=3\n[Third]\nk=v\n");

    // A missing folder is not created; the write fails.
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", dir.filePath("no/such/folder/c.ini")));
}

// What a profile file cannot hold is refused, and the file stays as it was: a value with a
// line break would put lines of its own into the file, a section of its own among them.
TEST(ProfileIni, RefusesNamesAndValuesAFileCannotHold)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("c.ini");
    const QByteArray before = "[LPID]\r\nroot=17\r\n";
    // Line breaks, CR alone and NUL in a value; ']' or a line break in a section; '=', a bracketed
    // name or a line break in a key.
    const struct
    {
        QString section, key, value;
    } cases[] = {
        {"LPID", "root", "1\r\n[Other]\r\nx=1"},
        {"LPID", "root", "1\r"},
        {"LPID", "root", QStringLiteral("a") + QChar(0) + "b"},
        {"LP]ID", "root", "1"},
        {"LP\nID", "root", "1"},
        {"LPID", "ro=ot", "1"},
        {"LPID", "[x]", "1"},
        {"LPID", "ro\not", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.section + "/" + c.key + "/" + c.value).toStdString());
        writeAll(ini, before);
        EXPECT_FALSE(ProfileCanHold(c.section, c.key, c.value));
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, ini));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    // Blanks around a key and '=', brackets, ';' and quotes inside a value are all accepted.
    EXPECT_TRUE(ProfileCanHold("LPID", " root ", "a=b [c] ; \"d\""));
}

// A desk's config.ini from the Windows program: Korean in its code page, stray bytes, mixed
// line ends. Writing one key changes that key's line, or adds one, and not a byte else.
TEST(ProfileIni, WritingOneKeyKeepsEveryOtherByte)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    const QByteArray korean =
        "[\xC8\xAF\xB0\xE6]\r\n\xC0\xCC\xB8\xA7=\xB1\xE8\xC3\xB6\xBC\xF6\r\n"; // [환경] 이름=김철수
    const QByteArray stray = "junk \xFF\xFE\x80 line\r\n";
    // Each case gives the file before the write and the exact bytes expected after it.
    const struct
    {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"key replaced among foreign bytes", korean + "[LPID]\r\nroot=17\r\n" + stray,
         korean + "[LPID]\r\nroot=42\r\n" + stray},
        {"key added to its section", "[LPID]\r\n" + stray + "\r\n" + korean,
         "[LPID]\r\n" + stray + "root=42\r\n\r\n" + korean},
        {"section added after a last line without its end", korean + "tail \xFF",
         korean + "tail \xFF\r\n[LPID]\r\nroot=42\r\n"},
        {"line ends of the file kept", "a=1\n[LPID]\nroot=1\r\n\xB0\xA1\n",
         "a=1\n[LPID]\nroot=42\r\n\xB0\xA1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(ini, c.before);
        ASSERT_TRUE(WritePrivateProfileString("LPID", "root", "42", ini));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compared as spaced hex, so a failure shows which byte differs.
        EXPECT_EQ(f.readAll().toHex(' ').toStdString(), c.after.toHex(' ').toStdString());
        // Written a second time, the file stays the same: nothing grows.
        f.close();
        ASSERT_TRUE(WritePrivateProfileString("LPID", "root", "42", ini));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.after);
    }
    // Values read in UTF-8 where they are UTF-8, else in the Korean code page.
    writeAll(ini, korean + "[U]\r\n\xEC\x9D\xB4\xEB\xA6\x84=\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98\r\n");
    // The section and key written in the Korean code page are found by the same lookup as the
    // UTF-8 ones on the next line.
    EXPECT_EQ(GetPrivateProfileString("환경", "이름", "", 100, ini), "김철수");
    EXPECT_EQ(GetPrivateProfileString("U", "이름", "", 100, ini), "김철수");
}

// An empty saved value reads back as empty, not as the default; a key never saved gives the
// default.
TEST(SettingsStore, KeepsValuesPerApplicationInAnOwnerOnlyFile)
{
    QTemporaryDir dir;
    SettingsStore::setRoot(dir.path());
    EXPECT_EQ(GetSetting("C/S 관리자", "Config", "SQLSlowTime", "3"), "3");
    ASSERT_TRUE(SaveSetting("C/S 관리자", "Config", "SQLSlowTime", "0.5"));
    ASSERT_TRUE(SaveSetting("온결 업무관리", "Config", "passwd", ""));
    EXPECT_EQ(GetSetting("C/S 관리자", "Config", "SQLSlowTime", "3"), "0.5");
    EXPECT_EQ(GetSetting("온결 업무관리", "Config", "passwd", "default"), "");
    EXPECT_EQ(GetSetting("온결 업무관리", "Config", "SQLSlowTime", "none"), "none");

    const QFileInfo file(SettingsStore::filePath("C/S 관리자"));
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.absolutePath(), dir.path());
    // No group or other bit may be set on the settings file.
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    SettingsStore::setRoot(QString());
}

#ifndef _WIN32
TEST(SettingsStore, ProfileAndSettingsFilesAreTheOperatorsOnlyWhateverModeTheyHad)
{
    QTemporaryDir dir;
    SettingsStore::setRoot(dir.path());
    const QString profile = dir.filePath("config.ini");
    const QString settings = SettingsStore::filePath("온결 업무관리");
    // -1 stands for no file beforehand; 0644 and 0666 give others access that the writes must take
    // away.
    for (const int oldMode : {-1, 0644, 0666, 0600}) {
        SCOPED_TRACE(oldMode);
        for (const QString& path : {profile, settings}) {
            QFile::remove(path);
            if (oldMode >= 0) {
                writeAll(path, "[Config]\r\n");
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(oldMode)), 0);
            }
        }
        ASSERT_TRUE(WritePrivateProfileString("LPID", "webreadonly", "42", profile));
        ASSERT_TRUE(SaveSetting("온결 업무관리", "Config", "passwd", "pw"));
        EXPECT_EQ(GetPrivateProfileString("LPID", "webreadonly", "", 100, profile), "42");
        EXPECT_EQ(GetSetting("온결 업무관리", "Config", "passwd", ""), "pw");
        for (const QString& path : {profile, settings})
            EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                      QFile::ReadOwner | QFile::WriteOwner)
                << path.toStdString();
    }
    SettingsStore::setRoot(QString());
}
#endif

TEST(SettingsStore, EveryValueReadsBackExactlyAsWritten)
{
    QTemporaryDir dir;
    SettingsStore::setRoot(dir.path());
    // Values that could be taken for quotes, comments, escapes, section headers or line ends, or
    // that lose blanks or full-width spaces if trimmed.
    const QString values[] = {
        " pw ",
        "\"pw\"",
        "'pw'",
        "\" pw \"",
        "\"",
        "'",
        "a=b",
        "=",
        ";not a comment",
        "#not a comment",
        "[Config]",
        "로벤지 암호 ",
        "",
        " ",
        "\tpw\t",
        "c:\\new\\x",
        "\\r\\n and \\",
        "two\nlines",
        "cr\rlf\r\n",
        "\\\"quoted\\\"",
        "\u3000전각\u3000",
    };
    for (const QString& value : values) {
        ASSERT_TRUE(SaveSetting("온결 업무관리", "Config", "passwd", value));
        // Writing another key after each value shows that the stored value does not run on into
        // the next line.
        ASSERT_TRUE(SaveSetting("온결 업무관리", "Config", "issave_passwd", "1"));
        EXPECT_EQ(GetSetting("온결 업무관리", "Config", "passwd", "<absent>"), value);
        EXPECT_EQ(GetSetting("온결 업무관리", "Config", "issave_passwd", "<absent>"), "1")
            << "the value after a stored one stays its own";
    }
    // One line per key, whatever the values hold.
    const QStringList lines =
        readAll(SettingsStore::filePath("온결 업무관리")).split("\r\n", Qt::SkipEmptyParts);
    // Three lines: the section header and the two keys, so values with line breaks are kept on one
    // line.
    EXPECT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    SettingsStore::setRoot(QString());
}

TEST(SettingsStore, BareValuesOfEarlierBuildsReadAsBefore)
{
    QTemporaryDir dir;
    SettingsStore::setRoot(dir.path());
    // Bare values: blanks around them, single or double quotes, a backslash that must stay
    // literal, and an empty one.
    writeAll(SettingsStore::filePath("C/S 관리자"),
             "[Config]\r\nSQLSlowTime=0.5\r\nSQLLogLast = 2026-12-11 \r\npasswd=tovan-demo\r\nsingle='pw'\r\n"
             "double=\"pw\"\r\nbackslash=c:\\new\r\nempty=\r\n");
    const std::pair<const char*, QString> expected[] = {
        {"SQLSlowTime", "0.5"},
        {"SQLLogLast", "2026-12-11"},
        {"passwd", "tovan-demo"},
        {"single", "pw"},
        {"double", "pw"},
        {"backslash", "c:\\new"},
        {"empty", ""},
        {"missing", "<absent>"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(GetSetting("C/S 관리자", "Config", key, "<absent>"), value) << key;
    SettingsStore::setRoot(QString());
}

TEST(AnsiCodec, ConvertsKoreanBothWays)
{
    const QString korean = QStringLiteral("로벤지사후불정산 abc");
    // Charset names such as euckr, cp949, utf8mb3, utf8mb4 and latin1 pick the kind.
    const AnsiCodec cp949 = AnsiCodec::forCharsetName("euckr");
    EXPECT_EQ(cp949.kind(), AnsiCodec::Kind::Cp949);
    const QByteArray bytes = cp949.encode(korean);
    // Eight Korean syllables at two bytes each, plus a blank and "abc" at one byte each: 8 * 2 + 4
    // = 20.
    EXPECT_EQ(bytes.size(), 8 * 2 + 4);
    EXPECT_EQ(cp949.decode(bytes.constData(), bytes.size()), korean);
    EXPECT_EQ(bytes.left(2), QByteArray("\xB7\xCE")); // 로

    EXPECT_EQ(AnsiCodec::forCharsetName("cp949").kind(), AnsiCodec::Kind::Cp949);
    EXPECT_EQ(AnsiCodec::forCharsetName("utf8mb4").kind(), AnsiCodec::Kind::Utf8);
    EXPECT_EQ(AnsiCodec::forCharsetName("utf8mb3").kind(), AnsiCodec::Kind::Utf8);
    EXPECT_EQ(AnsiCodec::forCharsetName("latin1").kind(), AnsiCodec::Kind::Latin1);
    const AnsiCodec utf8 = AnsiCodec::forCharsetName("utf8");
    EXPECT_EQ(utf8.decode(utf8.encode(korean).constData(), utf8.encode(korean).size()), korean);

    // What the code page cannot hold is replaced, not dropped with the rest of the text.
    const QByteArray partial = cp949.encode(QStringLiteral("a😀b"));
    EXPECT_TRUE(partial.startsWith('a') && partial.endsWith('b'));
    // A lead byte cut off at the end still leaves the text before it decoded.
    const QByteArray broken("x\xB7", 2);
    EXPECT_TRUE(cp949.decode(broken.constData(), broken.size()).startsWith('x'));
}

TEST(AnsiCodec, DecodesEveryKoreanSyllableAndMarksBrokenBytes)
{
    const AnsiCodec cp949(AnsiCodec::Kind::Cp949);
    // All 11,172 syllables, those of the extended code page (똠) included, both ways.
    QString syllables;
    for (char16_t c = 0xAC00; c <= 0xD7A3; ++c)
        syllables += QChar(c);
    const QByteArray bytes = cp949.encode(syllables);
    // Every syllable takes exactly two bytes, both in the base and in the extended part of the
    // code page.
    EXPECT_EQ(bytes.size(), syllables.size() * 2);
    EXPECT_EQ(cp949.decode(bytes.constData(), bytes.size()), syllables);

    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("\x8C\x63"), QStringLiteral("똠")},
        {QByteArray("a\xC7\xD1"
                    "b"),
         QStringLiteral("a한b")},
        {QByteArray("x\xB7"), QStringLiteral("x\uFFFD")}, // a lead byte at the end
        {QByteArray("\x80"
                    "A"),
         QStringLiteral("\uFFFDA")},                         // no lead byte
        {QByteArray("\xC7\x30"), QStringLiteral("\uFFFD0")}, // a lead byte before ASCII
        {QByteArray("\xFF\xA1"), QStringLiteral("\uFFFD\uFFFD")},
    };
    // Big enough for every case; decodeInto writes into the caller's buffer and returns how many
    // characters it wrote.
    char16_t buffer[16];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(cp949.decode(c.bytes.constData(), c.bytes.size()), c.text);
        // The buffer decoder must give the same characters as decode.
        const qsizetype n = cp949.decodeInto(c.bytes.constData(), c.bytes.size(), buffer);
        EXPECT_EQ(QStringView(buffer, n), c.text);
    }
    const QByteArray utf8 = QStringLiteral("로벤지 abc").toUtf8();
    const AnsiCodec utf(AnsiCodec::Kind::Utf8);
    EXPECT_EQ(QStringView(buffer, utf.decodeInto(utf8.constData(), utf8.size(), buffer)),
              QStringLiteral("로벤지 abc"));
}

TEST(AnsiCodec, TellsWhatACodePageCanHold)
{
    const AnsiCodec cp949(AnsiCodec::Kind::Cp949), latin1(AnsiCodec::Kind::Latin1),
        utf8(AnsiCodec::Kind::Utf8);
    const struct
    {
        const char* text;
        bool cp949, latin1, utf8;
    } cases[] = {
        {"kim01", true, true, true},     {"로벤지사후불정산", true, false, true},
        {"똠방각하", true, false, true}, // syllables of the extended Korean code page
        {"Ωπ", true, false, true},       {"O'Brien Ltd", true, true, true},
        {"kim😀", false, false, true},    {"ภาษาไทย", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(cp949.canEncode(text), c.cp949);
        EXPECT_EQ(latin1.canEncode(text), c.latin1);
        EXPECT_EQ(utf8.canEncode(text), c.utf8);
    }
    // A long text crosses the conversion's buffer more than once.
    EXPECT_TRUE(cp949.canEncode(QString(1000, QChar(u'한'))));
    EXPECT_FALSE(cp949.canEncode(QString(1000, QChar(u'한')) + QStringLiteral("😀")));
    // A lone surrogate cannot be encoded, even in UTF-8.
    EXPECT_FALSE(utf8.canEncode(QString(QChar(0xD800))));
}

TEST(Clock, TickDifferenceIsWrapSafe)
{
    EXPECT_EQ(Clock::tickDiff(1000, 4000), 3000u);
    // Unsigned wrap: 0x100 ticks up to the wrap plus 0x100 after it make 0x200.
    EXPECT_EQ(Clock::tickDiff(0xFFFFFF00u, 0x00000100u), 0x200u);
    std::uint32_t t = 5;
    // t is captured by reference, so changing it would change later readings; an empty function
    // restores the real source.
    Clock::setTickSource([&] { return t; });
    EXPECT_EQ(Clock::GetTickCount(), 5u);
    Clock::setTickSource({});
    const QDateTime fixed(QDate(2026, 1, 2), QTime(23, 59, 59));
    Clock::setNowSource([&] { return fixed; });
    EXPECT_EQ(Clock::now(), fixed);
    Clock::setNowSource({});
}

TEST(Recordset, EmptyAndFilled)
{
    Recordset empty;
    empty.AppendField("a");
    // An open recordset with no records is at Eof, and reading there gives an empty string.
    empty.Open();
    empty.UpdateBatch();
    EXPECT_EQ(empty.State(), Recordset::adStateOpen);
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.Value("a"), "");

    Recordset rs;
    rs.AppendField("t.id");
    rs.AppendField("name");
    rs.Open();
    for (int i = 1; i <= 3; ++i) {
        rs.AddNew();
        rs.SetValue(0, QString::number(i));
        rs.SetValue(1, QStringLiteral("임시"));
        rs.SetValue(1, QStringLiteral("이름%1").arg(i)); // the last write counts
    }
    rs.UpdateBatch(Recordset::adAffectAll);
    rs.MoveFirst();
    EXPECT_EQ(rs.RecordCount(), 3);
    // A dotted field name is looked up as a whole name, matching its column index.
    EXPECT_EQ(rs.Value("t.id"), rs.Value(0));
    QStringList names;
    for (; !rs.Eof(); rs.MoveNext())
        names << rs.Value("name");
    EXPECT_EQ(names, QStringList({"이름1", "이름2", "이름3"}));
    // Moving past the end leaves the cursor at Eof.
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    rs.Close();
    EXPECT_EQ(rs.State(), Recordset::adStateClosed);
}

// Rows read in place: the recordset keeps their owner alive until it is closed, decodes a
// value of the current record once when it is read (ASCII alone needs no decoding), and
// reads no value and no empty text as empty.
TEST(Recordset, ReadsRowsInPlaceWhileItKeepsTheirOwner)
{
    // One array of field pointers per row; nullptr is a field with no value, and trailing blanks
    // are part of the text.
    struct Rows
    {
        const char* first[3] = {"1", "첫째", nullptr};
        const char* second[3] = {"2  ", "", "메모 "};
    };
    auto rows = std::make_shared<Rows>();
    // The weak pointer shows when the last owner, expected to be the recordset, lets go.
    const std::weak_ptr<Rows> watch = rows;
    int decoded = 0;
    Recordset rs;
    rs.AppendField("id");
    rs.AppendField("name");
    rs.AppendField("memo");
    std::vector<int> asked;
    // The row count is 2, the row callback returns each row's field pointers, and the decoder
    // appends UTF-16 characters and counts its calls.
    rs.OpenInPlace(
        rows, 2,
        [&asked, values = rows.get()](int row) -> const char* const* {
            asked.push_back(row);
            return row == 0 ? values->first : values->second;
        },
        [&](const char* bytes, qsizetype length, std::vector<char16_t>& text) {
            ++decoded;
            const QString value = QString::fromUtf8(bytes, length);
            text.insert(text.end(), value.utf16(), value.utf16() + value.size());
        });
    rows.reset();
    ASSERT_FALSE(watch.expired());

    EXPECT_EQ(rs.State(), Recordset::adStateOpen);
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Value("name"), "첫째");
    EXPECT_EQ(rs.ValueView(0), u"1");
    EXPECT_EQ(rs.Value("memo"), "");
    EXPECT_EQ(rs.Value("name"), "첫째");
    EXPECT_EQ(rs.ValueText(0), QLatin1StringView("1"));
    // "첫째" is read twice but decoded once, "1" is ASCII, and the memo has no value.
    EXPECT_EQ(decoded, 1); // one record, its one value beyond ASCII, once
    rs.MoveNext();
    // Values lose their trailing blanks; a view read first stays valid while later ones are decoded.
    const QStringView id = rs.ValueView(0);
    EXPECT_EQ(rs.Value("name"), "");
    EXPECT_EQ(rs.Value("memo"), "메모");
    EXPECT_EQ(id, u"2");
    EXPECT_EQ(rs.ValueText(0), QLatin1StringView("2"));
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.Value(0), "");
    // Going back to the first row does not ask the callback for it again.
    rs.MoveFirst();
    EXPECT_EQ(rs.Value("name"), "첫째");
    EXPECT_EQ(asked, (std::vector<int>{0, 1})) << "each row once, when the cursor first reaches it";

    // Such a recordset takes no records of its own.
    rs.AddNew();
    rs.SetValue(0, u"x");
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Value(0), "1");

    // Closing drops the last reference to the rows and leaves the recordset at Eof with empty
    // values.
    rs.Close();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.Value(0), "");
}

} // namespace
