// Statement runner and quoting.
#include "modMySQL_Func.h"

#include "ReplicaReads.h"
#include "SqlText.h"
#include "forms/ErrorBox.h"
#include "os/Clock.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace modMySQL_Func {

std::unique_ptr<cMySQL> g_Conn[2];
short g_ConnIndex = 0;
short g_SQLLogLevel = 0;
QString g_SQLLogFile;
QString g_SQLFullLogPrefix;
QString g_SQLSlowLogFile;
double g_SQLSlowTime = 0;

namespace {

double secondsSince(std::uint32_t start)
{
    return Clock::tickDiff(start, Clock::GetTickCount()) / 1000.0;
}

// Without a connection (start-up failed or never ran) a statement fails like any other,
// with a box in the program's error form instead of ending the program.
cMySQL* connectionOrReport(int index, const char* procedure)
{
    cMySQL* conn = g_Conn[index].get();
    if (!conn)
        ReportProcError(91, QStringLiteral("Object variable or With block variable not set"),
                        QString::fromLatin1(procedure), QStringLiteral("modMySQL_Func"));
    return conn;
}

} // namespace

namespace {

// Set while a KeptBoxes lives: the first failure's box, not yet shown.
bool g_keepingBoxes = false;
QString g_keptBox;

// A statement on the account database, timed and logged: the rows it affected, -1 when it failed.
int execute(const QString& SQL, bool Silent, const char* procedure)
{
    cMySQL* conn = connectionOrReport(0, procedure);
    if (!conn)
        return -1;
    const std::uint32_t start = Clock::GetTickCount();
    RecordsetPtr recordset = conn->query(SQL, Silent || g_keepingBoxes);
    if (g_keepingBoxes && !Silent && g_keptBox.isEmpty())
        g_keptBox = conn->failureText();
    const double seconds = secondsSince(start);
    const int n = conn->affected_rows();
    CloseRecordset(recordset);
    // A procedure's call reports no rows of its own: any statement but a read may have written.
    if (n > 0 || conn->outcomeLost() || (n == 0 && !SqlText::onlyReads(SQL)))
        ReplicaReads::NoteWrite();
    WriteSQLLog(SQL, QString::number(n), seconds);
    return n;
}

} // namespace

int DBExecute(const QString& SQL, bool Silent, int /*reserved*/)
{
    return std::max(execute(SQL, Silent, "DBExecute"), 0);
}

int DBChange(const QString& SQL)
{
    return execute(SQL, false, "DBChange");
}

bool DBBeginTrans()
{
    return execute(QStringLiteral("START TRANSACTION"), false, "DBBeginTrans") >= 0;
}

bool DBCommitTrans()
{
    return execute(QStringLiteral("COMMIT"), false, "DBCommitTrans") >= 0;
}

void DBRollbackTrans()
{
    cMySQL* conn = g_Conn[0].get();
    if (!conn)
        return;
    execute(QStringLiteral("ROLLBACK"), true, "DBRollbackTrans");
    if (conn->isConnected() && conn->inTransaction())
        conn->reopen();
}

namespace {

// A read on connection `index` (the replica when 1), timed and logged; `ask` sends it on the
// connection given and answers whether it failed. The rows it answered, -1 when it failed.
// `answered`, when given, tells the tick at which the connection had the answer: the read's
// time ends there, not when the caller has done with the rows.
int runRead(int index, const QString& SQL, const char* procedure, const std::function<bool(cMySQL&)>& ask,
            std::optional<std::uint32_t> (cMySQL::*answered)() const = nullptr)
{
    cMySQL* conn = connectionOrReport(index, procedure);
    if (!conn)
        return -1;
    const std::uint32_t start = Clock::GetTickCount();
    const bool failed = ask(*conn);
    // A read the operator stopped is over: it goes to no other server.
    if (failed && index == 1 && !conn->isConnected() && !conn->cancelled()) {
        // The replica is gone and its reconnect has shown the connect box: the primary answers.
        ReplicaReads::FallBackToPrimary();
        conn = g_Conn[0].get();
        if (!conn)
            return -1;
        ask(*conn);
    }
    const std::optional<std::uint32_t> end = answered ? (conn->*answered)() : std::nullopt;
    const double seconds = end ? Clock::tickDiff(start, *end) / 1000.0 : secondsSince(start);
    const int result = conn->affected_rows();
    WriteSQLFullLog(SQL, QString::number(result), seconds, false);
    conn->free_result();
    return result;
}

int runQuery(int index, RecordsetPtr& recordset, const QString& SQL, const char* procedure)
{
    recordset.reset();
    return runRead(index, SQL, procedure, [&](cMySQL& conn) {
        recordset = conn.query(SQL, false);
        return !recordset;
    });
}

int readingIndex()
{
    return g_ConnIndex == 1 && !ReplicaReads::ReplicaMayAnswer() ? 0 : g_ConnIndex;
}

} // namespace

int DBQuery(RecordsetPtr& recordset, const QString& SQL)
{
    return runQuery(readingIndex(), recordset, SQL, "DBQuery");
}

int DBQueryRows(const QString& SQL, const cMySQL::RowSink& sink)
{
    // The log is of the server's statement: its time is the statement's and its rows' transfer,
    // not the caller's work on the rows (a grid filled while they arrive, and after).
    return runRead(
        readingIndex(), SQL, "DBQuery", [&](cMySQL& conn) { return conn.queryRows(SQL, false, sink) < 0; },
        &cMySQL::rowsArrivedTick);
}

int DBReadBack(RecordsetPtr& recordset, const QString& SQL)
{
    return runQuery(0, recordset, SQL, "DBReadBack");
}

bool DBOutcomeLost()
{
    return g_Conn[0] && g_Conn[0]->outcomeLost();
}

bool DBCancelled()
{
    return g_Conn[0] && g_Conn[0]->cancelled();
}

int DBErrorNumber()
{
    return g_Conn[0] && g_Conn[0]->isConnected() ? g_Conn[0]->err_no() : 0;
}

KeptBoxes::KeptBoxes()
{
    g_keepingBoxes = true;
    g_keptBox.clear();
}

KeptBoxes::~KeptBoxes()
{
    g_keepingBoxes = false;
    g_keptBox.clear();
}

void KeptBoxes::showKept()
{
    if (!g_keptBox.isEmpty())
        ShowPlainBox(std::exchange(g_keptBox, QString()));
}

QuietStops::QuietStops()
{
    if (g_Conn[0])
        g_Conn[0]->setShowsStops(false);
}

QuietStops::~QuietStops()
{
    if (g_Conn[0])
        g_Conn[0]->setShowsStops(true);
}

void CloseRecordset(RecordsetPtr& recordset)
{
    if (recordset && recordset->State() == Recordset::adStateOpen)
        recordset->Close();
    recordset.reset();
}

QString SQLQuote(QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    QString quoted = text;
    return quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

} // namespace modMySQL_Func
