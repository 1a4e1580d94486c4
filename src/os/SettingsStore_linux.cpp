#include "SettingsStore.h"

#include "ProfileIni.h"

#include <QDir>
#include <QStandardPaths>

#include <limits>

namespace SettingsStore {

QString defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/csadmin");
}

QString filePath(const QString& appName)
{
    // The application name is the program title and may hold a "/".
    QString name = appName;
    name.replace(QLatin1Char('%'), QLatin1String("%25")).replace(QLatin1Char('/'), QLatin1String("%2F"));
    return root() + QLatin1Char('/') + name + QLatin1String(".ini");
}

} // namespace SettingsStore

namespace {

// A value is stored in double quotes, so that blanks at either end and quotes
// of its own come back as they were; a backslash, CR and LF are escaped so
// that the value stays on its line. Earlier builds stored values bare, and
// those still read as the profile reader reads them.
QString encodeValue(const QString& value)
{
    QString text;
    text.reserve(value.size() + 2);
    text += QLatin1Char('"');
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            text += QLatin1String("\\\\");
        else if (c == QLatin1Char('\r'))
            text += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            text += QLatin1String("\\n");
        else
            text += c;
    }
    text += QLatin1Char('"');
    return text;
}

// The inside of a quoted value; an escape this store never writes stays as it is.
QString decodeValue(QStringView text)
{
    QString value;
    value.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == QLatin1Char('\\') &&
            (next == QLatin1Char('\\') || next == QLatin1Char('r') || next == QLatin1Char('n'))) {
            value += next == QLatin1Char('r') ? QChar(u'\r') : next == QLatin1Char('n') ? QChar(u'\n') : next;
            ++i;
        } else {
            value += c;
        }
    }
    return value;
}

} // namespace

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue)
{
    const QString path = SettingsStore::filePath(appName);
    const std::optional<QString> raw = ReadProfileValue(section, key, path);
    if (!raw)
        return defaultValue;
    const QStringView text = QStringView(*raw).trimmed();
    if (text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"'))
        return decodeValue(text.sliced(1, text.size() - 2));
    return GetPrivateProfileString(section, key, defaultValue, std::numeric_limits<int>::max(), path);
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value)
{
    const QString folder = SettingsStore::root();
    if (!QDir().mkpath(folder))
        return false;
    // The profile writer keeps the file its owner's only.
    return WritePrivateProfileString(section, key, encodeValue(value), SettingsStore::filePath(appName));
}
