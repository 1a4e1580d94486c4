#pragma once
// The block history of one account without its window: the statements that
// read its administrator log rows, newest first, and the column headers.

#include "db/Recordset.h"

#include <QString>

namespace BlockHistory {

// The log table's columns as the server describes them (name, type, ..., extra).
QString ColumnsStatement();
// "ORDER BY" terms that put the newest row first: the table's first date or time column,
// then its auto-increment column, each descending; empty when it has neither.
QString NewestFirst(Recordset& columns);
// Every column of the account's log rows; every value in it is quoted.
QString Statement(const QString& userId, qint64 appId, const QString& newestFirst);
// The header of a log column: Korean for the columns the program writes, else the name itself.
QString Header(const QString& column);

} // namespace BlockHistory
