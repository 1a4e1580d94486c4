#pragma once
// The account database as the main window sees it: the connection slots, the
// timed statement runner with its SQL logs, and the start-up that opens them.

#include "db/cMySQL.h"
#include "platform/Recordset.h"

#include <QString>
#include <functional>
#include <memory>

namespace modMySQL_Func {

// Module state, owned from DBInit to the end of the program.
extern std::unique_ptr<cMySQL> g_Conn[2];
extern short g_ConnIndex;
extern short g_SQLLogLevel;
extern QString g_SQLLogFile;
extern QString g_SQLFullLogPrefix;
extern QString g_SQLSlowLogFile;
extern double g_SQLSlowTime;

// Statement runner.
int DBExecute(const QString& SQL, bool Silent = false, int reserved = 0);
int DBQuery(RecordsetPtr& recordset, const QString& SQL);
// True when the last DBExecute lost the server's answer after sending its statement: the
// statement was not sent again, and whether it took effect must be read back (DBReadBack).
bool DBOutcomeLost();
// DBQuery on the account database itself, never the replica: for reads that decide a write.
int DBReadBack(RecordsetPtr& recordset, const QString& SQL);
void CloseRecordset(RecordsetPtr& recordset);
// Returns the text safe for a single-quoted literal; the caller's variable keeps
// the text cut at a NUL and with doubled apostrophes, but single backslashes.
QString SQLQuote(QString& text);
// SQLQuote of a value whose write-back nobody needs.
inline QString SQLQuoted(QString text)
{
    return SQLQuote(text);
}

// SQL logs.
void WriteSQLLog(const QString& SQL, const QString& count, double seconds);
void WriteSQLFullLog(const QString& text, const QString& count, double seconds, bool preformatted);
void WriteSQLSlowLog(const QString& text, const QString& count, double seconds, bool preformatted);
QString EncodeLogLine(const QString& text);
// The text of an encoded line; false when the line is not one.
bool DecodeLogLine(const QString& line, QString* text);

// Start-up.
bool DBInit(const QString& host, const QString& user, const QString& passwd, const QString& db,
            const QString& host2, short level, const QString& sCharSet);
void DBClose();
void DBSetMemFree(bool flag);
QString GetMDACVersion();

// Seams for tests: where the components' version comes from and how a web page is opened.
void setMDACVersionSource(std::function<QString()> source);
void setUrlOpener(std::function<void(const QString&)> opener);

} // namespace modMySQL_Func
