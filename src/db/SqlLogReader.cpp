/*
 * Turns one encoded SQL log line into readable text: DecodeLogLine yields the record, and readable
 * splits it at its first two tabs and the last arrow marker, rewriting the time and flattening the
 * statement. A record that does not have that shape is returned as decoded.
 */
#include "SqlLogReader.h"

#include "modMySQL_Func.h"

#include <QDateTime>

namespace {

// "yymmddHHMMSS<TAB>seconds<TAB>statement;<TAB> -> count" as one readable line.
QString readable(const QString& record)
{
    const qsizetype tab1 = record.indexOf(QLatin1Char('\t'));
    const qsizetype tab2 = tab1 < 0 ? -1 : record.indexOf(QLatin1Char('\t'), tab1 + 1);
    // Searching from the end keeps a marker inside the statement from cutting it short; a missing
    // marker (-1) or one before the second tab leaves the record unchanged.
    const qsizetype arrow = record.lastIndexOf(QStringLiteral(";\t -> "));
    if (tab1 < 0 || tab2 < 0 || arrow < tab2)
        return record;
    const QDateTime when =
        QDateTime::fromString(QStringLiteral("20") + record.left(tab1), QStringLiteral("yyyyMMddHHmmss"));
    QString statement = record.mid(tab2 + 1, arrow - tab2 - 1);
    // "\r\n" goes first so that it becomes one blank, not two.
    statement.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    statement.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    return (when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : record.left(tab1)) +
           QStringLiteral("  ") + record.mid(tab1 + 1, tab2 - tab1 - 1) + QStringLiteral("s  ") + statement +
           QStringLiteral("  -> ") + record.mid(arrow + 6);
}

} // namespace

bool ReadableLogLine(const QString& encodedLine, QString* text)
{
    QString record;
    if (!modMySQL_Func::DecodeLogLine(encodedLine, &record))
        return false;
    *text = readable(record);
    return true;
}
