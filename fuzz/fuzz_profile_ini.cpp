// Profile files: arbitrary file bytes, then a read and a write of a key. Nothing
// crashes; a read gives at most buffer size - 1 characters; a write of a name and value
// the file can hold reads back exactly and keeps every byte of the file outside the
// line it wrote (and the section header it may add); a write of one it cannot hold
// (a line break or NUL anywhere, "]" in a section, "=" in a key or a key that reads as a
// section header) is refused and leaves the file as it was. The input is a first line
// "section<TAB>key<TAB>value" (UTF-8), then the file's bytes.

#include "FuzzCheck.h"

#include "os/ProfileIni.h"

#include <QFile>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

// What a profile file can hold and read back as the same name and value.
bool writable(const QString& section, const QString& key, const QString& value)
{
    const QString k = key.trimmed();
    return !hasLineBreak(section) && !hasLineBreak(key) && !hasLineBreak(value) &&
           !section.contains(QLatin1Char(']')) && !k.contains(QLatin1Char('=')) &&
           !k.startsWith(QLatin1Char('['));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = FuzzCheck::scratchFolder("profile_ini") + QStringLiteral("/config.ini");
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype headerEnd = input.indexOf('\n');
    if (headerEnd < 0)
        return 0;
    const QList<QByteArray> names = input.left(headerEnd).split('\t');
    if (names.size() != 3)
        return 0;
    const QString section = QString::fromUtf8(names[0]);
    const QString key = QString::fromUtf8(names[1]);
    const QString value = QString::fromUtf8(names[2]);
    const QByteArray before = input.mid(headerEnd + 1);
    if (!writeAll(path, before))
        return 0;

    const int bufferSize = int(size % 300);
    const QString read = GetPrivateProfileString(section, key, QStringLiteral("(default)"), bufferSize, path);
    FUZZ_CHECK(read.size() <= std::max(0, bufferSize - 1), QStringLiteral("read"), read);

    const bool written = WritePrivateProfileString(section, key, value, path);
    const QByteArray after = readAll(path);
    if (!writable(section, key, value)) {
        FUZZ_CHECK(!written && after == before, QStringLiteral("section"), section, QStringLiteral("key"),
                   key, QStringLiteral("value"), value, QStringLiteral("file after"), after);
        return 0;
    }
    FUZZ_CHECK(written, QStringLiteral("section"), section, QStringLiteral("key"), key);

    // Reads back: the raw text after "=", and the value as the profile functions give it.
    const std::optional<QString> raw = ReadProfileValue(section, key, path);
    FUZZ_CHECK(raw && *raw == value, QStringLiteral("section"), section, QStringLiteral("key"), key,
               QStringLiteral("value"), value, QStringLiteral("read back"),
               raw.value_or(QStringLiteral("(none)")), QStringLiteral("file before"), before,
               QStringLiteral("file after"), after);
    QString given = value.trimmed();
    if (given.size() >= 2 && (given.front() == QLatin1Char('"') || given.front() == QLatin1Char('\'')) &&
        given.back() == given.front())
        given = given.mid(1, given.size() - 2);
    FUZZ_CHECK(GetPrivateProfileString(section, key, QString(), int(given.size()) + 1, path) == given,
               QStringLiteral("value"), value);

    // Every byte outside the written line is kept: between the common start and the
    // common end, the old file had at most the rest of one line, and the new one has
    // the line (with a section header and a line end before it at most).
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QByteArray removed = before.mid(prefix, before.size() - prefix - suffix);
    const QByteArray added = after.mid(prefix, after.size() - prefix - suffix);
    FUZZ_CHECK(!removed.contains('\n') && added.count('\n') <= 3, QStringLiteral("file before"), before,
               QStringLiteral("file after"), after);
    const QByteArray line = (key.trimmed() + QLatin1Char('=') + value).toUtf8();
    FUZZ_CHECK(after.contains(line), QStringLiteral("file after"), after);
    return 0;
}
