/*
 * Builds the statements that read one account's rows of cs_admin_log, newest first.
 * ColumnsStatement is run first and its recordset goes to NewestFirst, which picks a time column
 * and an auto-increment column from the server's description; that result then goes to Statement
 * as its ORDER BY terms. Header turns each returned column name into the grid's caption.
 */
#include "BlockHistory.h"

#include "db/modMySQL_Func.h"

namespace BlockHistory {
namespace {

// Doubles any backquote inside the name before wrapping it, so a column named a`b becomes `a``b`.
QString identifier(QString name)
{
    return QLatin1Char('`') + name.replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
}

bool isTimeType(const QString& type)
{
    // Type text can carry a precision, such as "datetime(6)", so those two match by prefix; "date"
    // must match whole.
    const QString t = type.trimmed().toLower();
    return t.startsWith(QLatin1String("datetime")) || t.startsWith(QLatin1String("timestamp")) ||
           t == QLatin1String("date");
}

} // namespace

QString ColumnsStatement()
{
    return QStringLiteral("SHOW COLUMNS FROM cs_admin_log");
}

QString NewestFirst(Recordset& columns)
{
    const int field = columns.FieldIndex(QStringLiteral("Field"));
    const int type = columns.FieldIndex(QStringLiteral("Type"));
    const int extra = columns.FieldIndex(QStringLiteral("Extra"));
    QString time;
    QString counter;
    // The first column of each kind, in the order the server lists them, wins; later ones are
    // ignored.
    for (columns.MoveFirst(); !columns.Eof(); columns.MoveNext()) {
        const QString name = columns.Value(field);
        if (time.isEmpty() && isTimeType(columns.Value(type)))
            time = name;
        if (counter.isEmpty() &&
            columns.Value(extra).contains(QLatin1String("auto_increment"), Qt::CaseInsensitive))
            counter = name;
    }
    QStringList terms;
    // Rows of the same second keep their order through the counter.
    for (const QString& name : {time, counter})
        if (!name.isEmpty())
            terms << identifier(name) + QStringLiteral(" DESC");
    // For a datetime column t and an auto_increment column id this gives "`t` DESC, `id` DESC";
    // with neither it is empty.
    return terms.join(QStringLiteral(", "));
}

QString Statement(const QString& userId, qint64 appId, const QString& newestFirst)
{
    QString sql = QStringLiteral("SELECT * FROM cs_admin_log WHERE user_id = '") +
                  modMySQL_Func::SQLQuoted(userId) + QStringLiteral("' AND app_id = ") +
                  QString::number(appId);
    // Without order terms the rows come in whatever order the server returns.
    if (!newestFirst.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + newestFirst;
    return sql;
}

QString Header(const QString& column)
{
    static const struct
    {
        const char* column;
        const char* header;
    } known[] = {
        {"loghost", "컴퓨터명"}, {"logip", "IP주소"}, {"user_id", "유저ID"},
        {"logtype", "구분"},     {"bigo", "처리"},    {"app_id", "프로그램ID"},
    };
    // Matched without regard to case; the first entry that matches gives the header.
    for (const auto& k : known)
        if (column.compare(QLatin1String(k.column), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(k.header);
    return column;
}

} // namespace BlockHistory
