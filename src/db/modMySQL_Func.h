#pragma once
// The account database as the main window sees it: the connection slots, the
// timed statement runner with its SQL logs, and the start-up that opens them.

#include "Recordset.h"
#include "cMySQL.h"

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
// The same read with its rows handed to `sink` while they arrive (cMySQL::queryRows), for a
// result that need not be kept whole: the number of rows, -1 when it failed. Its log time
// ends when the last row has arrived, whatever the sink still does with the rows.
int DBQueryRows(const QString& SQL, const cMySQL::RowSink& sink);
// DBExecute that tells a failure from a statement that matched nothing: the rows it changed,
// or -1 when the server refused it or its answer was lost (DBOutcomeLost tells which).
int DBChange(const QString& SQL);
// True when the last DBExecute lost the server's answer after sending its statement: the
// statement was not sent again, and whether it took effect must be read back (DBReadBack).
bool DBOutcomeLost();
// True when the operator stopped the last statement on the account database.
bool DBCancelled();
// The server's error number of the last statement on the account database (0: none).
int DBErrorNumber();
// While one lives, a statement the operator stops on the account database, or whose lost link
// cannot be opened again, shows no box of its own: the caller tells the operator in one box what
// the stop or the loss left behind.
class QuietStops
{
  public:
    QuietStops();
    ~QuietStops();
    QuietStops(const QuietStops&) = delete;
    QuietStops& operator=(const QuietStops&) = delete;
};
// While one lives, a statement on the account database that fails shows no box at once: the
// first such box is kept until showKept(), so that the unit is rolled back before any box waits
// on the operator (its row locks would hold other desks meanwhile).
class KeptBoxes
{
  public:
    KeptBoxes();
    ~KeptBoxes();
    KeptBoxes(const KeptBoxes&) = delete;
    KeptBoxes& operator=(const KeptBoxes&) = delete;
    // The box kept, if any, shown once.
    void showKept();
};
// A change and what goes with it as one unit on the account database: the statements between
// DBBeginTrans and DBCommitTrans take effect together or not at all, where the tables' engine
// keeps transactions. Both are false when the server refused the statement or its answer was
// lost (shown as DBExecute shows it).
bool DBBeginTrans();
bool DBCommitTrans();
// Ends the unit without its effect, silently. A session that may still hold the transaction
// afterwards is closed and opened again: the server then rolls it back itself. Changes to
// tables without transactions stay, and are the caller's to undo.
void DBRollbackTrans();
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

// Whether the account tables keep transactions (InnoDB): then a unit the server did not commit
// left nothing behind. As the account server said at start-up; false when it could not tell.
bool DBKeepsUnits();

// Start-up.
// True when the last DBInit refused the account database, and kept no connection to it: it is
// on a cluster, and some of its account tables keep no transactions (said in a box).
bool DBRefusedOnCluster();
extern const QString ClusterTablesText;
bool DBInit(const QString& host, const QString& user, const QString& passwd, const QString& db,
            const QString& host2, short level, const QString& sCharSet);
void DBClose();
void DBSetMemFree(bool flag);
QString GetMDACVersion();

// Seams for tests: where the components' version comes from and how a web page is opened.
void setMDACVersionSource(std::function<QString()> source);
void setUrlOpener(std::function<void(const QString&)> opener);

} // namespace modMySQL_Func
