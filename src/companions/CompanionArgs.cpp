#include "CompanionArgs.h"

#include "os/ProgramFolder.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace CompanionArgs {

std::optional<Fields> split(const QStringList& words)
{
    const QString text = words.join(QLatin1Char(' '));
    const qsizetype separator = text.indexOf(QLatin1Char(';'));
    if (separator < 0)
        return std::nullopt;
    return Fields{text.left(separator), text.mid(separator + 1)};
}

bool isPlainFileName(const QString& name)
{
    // 255 units on Windows, 255 bytes on Linux.
    if (name.isEmpty() || name.size() > 255 || name.toUtf8().size() > 255)
        return false;
    // Separators of either system, a drive's colon, wildcards and control
    // characters; Windows forbids them all and drops a trailing dot or blank.
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            return false;
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    // Device names stay devices with any extension and with blanks before it; the
    // superscript digits and the console's own names count too.
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|(COM|LPT)[0-9\u00B9\u00B2\u00B3]|CONIN\\$|CONOUT\\$) *(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return !device.match(name).hasMatch();
}

void complain(const QString& message)
{
    const QString program = QFileInfo(ProgramFolder::executablePath()).fileName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(message));
}

} // namespace CompanionArgs
