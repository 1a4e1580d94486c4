#include "CompanionArgs.h"

#include <QCoreApplication>
#include <QFileInfo>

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
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void complain(const QString& message)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(message));
}

} // namespace CompanionArgs
