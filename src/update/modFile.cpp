/*
 * Turns the raw version block into 16-bit code units and pulls each named entry out by a plain
 * text search, without walking the block's structure. For each name, valueOf looks for unit 1
 * followed by the name, steps over the key's NUL and one padding NUL, and reads up to the next
 * NUL. languageEntry instead finds the first string table key after "StringFileInfo". GetFileVer
 * reads the block through VersionBlock::read and builds the 13 entries. GetFileVerNum takes the
 * FileVersion entry and shortens it.
 */
#include "modFile.h"

#include "forms/ErrorBox.h"
#include "VersionBlock.h"

#include <QHash>

namespace modFile {
namespace {

// The order matters: GetFileVerNum takes index 2 as FileVersion. The last name, Language, is never
// searched by valueOf; languageEntry supplies that entry.
const QString EntryNames = QStringLiteral("CompanyName;FileDescription;FileVersion;InternalName;LegalCopyright;"
                                          "OriginalFilename;ProductName;ProductVersion;Comments;LegalTrademarks;"
                                          "PrivateBuild;SpecialBuild;Language");
// Unit 1 stands just before each key name. Searching for it together with the name makes the match
// start at a key, not in the middle of other text.
constexpr char16_t TextType = 1;

// English names of the language ids a string table key starts with.
QString languageName(const QString& id)
{
    // An id missing from the table gives an empty name, so the entry reads "Language: ".
    static const QHash<QString, QString> names = {
        {"0000", "Language Neutral"},
        {"0404", "Chinese (Traditional)"},
        {"0405", "Czech"},
        {"0406", "Danish"},
        {"0407", "German (Germany)"},
        {"0408", "Greek"},
        {"0409", "English (United States)"},
        {"040A", "Spanish (Traditional Sort)"},
        {"040B", "Finnish"},
        {"040C", "French (France)"},
        {"040E", "Hungarian"},
        {"0410", "Italian (Italy)"},
        {"0411", "Japanese"},
        {"0412", "Korean"},
        {"0413", "Dutch (Netherlands)"},
        {"0414", "Norwegian (Bokmal)"},
        {"0415", "Polish"},
        {"0416", "Portuguese (Brazil)"},
        {"0419", "Russian"},
        {"041D", "Swedish"},
        {"041F", "Turkish"},
        {"0804", "Chinese (Simplified)"},
        {"0809", "English (United Kingdom)"},
        {"0816", "Portuguese (Portugal)"},
        {"0C0A", "Spanish (Modern Sort)"},
    };
    return names.value(id);
}

// The block as 16-bit code units; a trailing odd byte is no unit.
QString codeUnits(const QByteArray& block)
{
    QString units;
    units.reserve(block.size() / 2);
    // Units are little-endian pairs: the bytes 0x41 0x00 give 'A'.
    for (qsizetype i = 0; i + 1 < block.size(); i += 2)
        units.append(QChar(char16_t(quint8(block[i]) | (quint8(block[i + 1]) << 8))));
    return units;
}

QString textFrom(const QString& units, qsizetype start)
{
    if (start >= units.size())
        return {};
    // With no NUL the text runs to the end of the block.
    qsizetype end = units.indexOf(QChar(0), start);
    if (end < 0)
        end = units.size();
    return units.mid(start, end - start);
}

QString valueOf(const QString& units, const QString& name)
{
    // Only the first occurrence counts.
    const qsizetype p = units.indexOf(QChar(TextType) + name);
    if (p < 0)
        return QStringLiteral("Not specified");
    // Reading past the end yields 0, so a key at the very end of the block is treated as followed
    // by padding.
    auto unitAt = [&](qsizetype i) { return i < units.size() ? units[i].unicode() : char16_t(0); };
    // q is the key's NUL; one more NUL is padding before the value.
    qsizetype q = p + name.size() + 1;
    // For example, "\x01FileVersion\0\0" followed by "1.0" skips both NULs, while a single NUL
    // before "1.0" skips one.
    if (unitAt(q + 1) == 0)
        q += 2;
    else if (unitAt(q) == 0)
        q += 1;
    return textFrom(units, q);
}

QString languageEntry(const QString& units)
{
    static const QString key = QStringLiteral("StringFileInfo");
    const qsizetype p = units.indexOf(QChar(TextType) + key);
    // Without "StringFileInfo" the entry is the bare name, without a colon.
    if (p < 0)
        return QStringLiteral("Language");
    // The next unit 1 after "StringFileInfo" starts the string table key. Its first four hex
    // digits are the language id, upper-cased for the lookup: "040904b0" gives "0409".
    const qsizetype table = units.indexOf(QChar(TextType), p + key.size());
    const QString id = table < 0 ? QString() : textFrom(units, table + 1).left(4).toUpper();
    return QStringLiteral("Language: ") + languageName(id);
}

// A part that is a whole number loses its leading zeros; anything else stays.
QString asWholeNumber(const QString& part)
{
    // An empty part, or any part that is not all digits, comes back exactly as given, blanks
    // included.
    const QString digits = part.trimmed();
    if (digits.isEmpty())
        return part;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return part;
    }
    qsizetype first = 0;
    // At least one digit is kept: "0005" gives "5" and "000" gives "0".
    while (first + 1 < digits.size() && digits[first] == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

QString failed(int number, const QString& description, bool silent)
{
    if (!silent)
        ReportProcError(number, description, QStringLiteral("GetFileVer"), QStringLiteral("mdlFile"));
    return {};
}

} // namespace

QStringList VersionEntries(const QByteArray& block)
{
    const QString units = codeUnits(block);
    const QStringList names = EntryNames.split(QLatin1Char(';'));
    QStringList entries;
    // The loop stops one short of the end, leaving out Language.
    for (qsizetype i = 0; i + 1 < names.size(); ++i)
        entries << names[i] + QStringLiteral(": ") + valueOf(units, names[i]);
    entries << languageEntry(units);
    return entries;
}

QStringList GetFileVer(const QString& filePath)
{
    const QByteArray block = VersionBlock::read(filePath);
    if (block.isEmpty())
        return {};
    return VersionEntries(block);
}

QString GetFileVerNum(const QString& filePath, bool normalise, bool silent)
{
    const QStringList entries = GetFileVer(filePath);
    // A non-empty list always has 13 entries, so this fails only for a file without version
    // information.
    if (entries.size() < 3)
        return failed(9, QStringLiteral("Subscript out of range"), silent);
    const QString& entry = entries[2];
    // The value starts after the first blank, which drops "FileVersion: ". A missing entry leaves
    // "Not specified".
    const QString value = entry.mid(entry.indexOf(QLatin1Char(' ')) + 1);
    const qsizetype lastPoint = value.lastIndexOf(QLatin1Char('.'));
    if (normalise)
        return value.left(lastPoint + 1) + asWholeNumber(value.mid(lastPoint + 1));
    if (lastPoint < 0)
        return failed(5, QStringLiteral("Invalid procedure call or argument"), silent);
    return value.left(lastPoint);
}

} // namespace modFile
