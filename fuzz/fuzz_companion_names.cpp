// The file names the companions are handed. A name isPlainFileName accepts is a plain
// file name of the program folder on both systems: on Linux it names an entry of that
// folder itself; on Windows it is a valid name that is no device, by the rules the
// system applies to a path (checked here from those rules, written out on their own).
// The argument split never crashes. The input is the argument text, UTF-8.

#include "FuzzCheck.h"

#include "companions/CompanionArgs.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// DOS device names: the part before the first dot, blanks at its end dropped, is one of
// these whatever the letter case and the extension. Windows 10 and later read the
// superscript digits too.
bool isWindowsDevice(const QString& name)
{
    QString base =
        name.left(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    static const QStringList fixed = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const char16_t digit = base[3].unicode();
        return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
               digit == u'\u00B3';
    }
    return false;
}

bool isWindowsFileName(const QString& name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            return false;
    }
    // The system drops dots and blanks at the end of a name, so such a name is another one.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return !isWindowsDevice(name);
}

bool isLinuxEntryOf(const QString& folder, const QString& name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.toUtf8().size() > 255) // NAME_MAX, in bytes
        return false;
    const QFileInfo info(QDir(folder).filePath(name));
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(folder) && info.fileName() == name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString folder = QStringLiteral("/opt/csadmin");

    if (CompanionArgs::isPlainFileName(text)) {
        FUZZ_CHECK(isWindowsFileName(text), QStringLiteral("name"), text);
        FUZZ_CHECK(isLinuxEntryOf(folder, text), QStringLiteral("name"), text);
    }

    // The companions' argument text, split into the words of a command line and joined again.
    const QStringList words = text.split(QLatin1Char(' '));
    if (const auto fields = CompanionArgs::split(words)) {
        FUZZ_CHECK(fields->first + QLatin1Char(';') + fields->second == text, QStringLiteral("text"), text);
        FUZZ_CHECK(!fields->first.contains(QLatin1Char(';')), QStringLiteral("text"), text);
    }
    return 0;
}
