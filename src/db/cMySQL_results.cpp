// The members of cMySQL that send SQL or list requests and hand back rows.
#include "cMySQL.h"

#include "SqlText.h"
#include "forms/Dialogs.h"
#include "forms/ErrorBox.h"
#include "util/AppTitle.h"

#include <algorithm>
#include <vector>

namespace {

struct ColumnInfo
{
    QString name;
    QString mark; // "1" name as received, "2" already qualified with its table
    QString width;
    QString table;
};

} // namespace

RecordsetPtr cMySQL::takeResult(MYSQL_RES* result)
{
    // The result a new one replaces is released here (once no recordset reads it any
    // more), so memory stays flat whether or not free_result is asked to release anything.
    if (m_result.get() != result)
        m_result = std::shared_ptr<MYSQL_RES>(result, mysql_free_result);
    return BuildRecordset();
}

RecordsetPtr cMySQL::sendAndStore(const QByteArray& sql, bool realQuery, const char* source)
{
    m_streamedRows = -1;
    int status = 0;
    MYSQL_RES* result = nullptr;
    // The statement and its rows in one call that may wait long: the runner keeps the windows
    // going meanwhile.
    runCall([&] {
        status = realQuery
                     ? mysql_real_query(&m_record, sql.constData(), static_cast<unsigned long>(sql.size()))
                     : mysql_query(&m_record, sql.constData());
        if (status != 0)
            return;
        // A statement with rows replaces the stored result: the old one is let go before the
        // new one is read, so that a large result is never held twice (a recordset still
        // reading the old one keeps it).
        if (mysql_field_count(&m_record) != 0)
            m_result.reset();
        result = mysql_store_result(&m_record);
    });
    if (status != 0)
        raise(source);
    m_lastAnswer = std::chrono::steady_clock::now();
    if (!result) {
        // No result is normal for a statement without rows; for one with rows it is a failure
        // (the connection broke while the rows came), and must not pass for an empty answer.
        // The library forgets the field count when it drops the connection: its error number
        // still tells.
        if (mysql_field_count(&m_record) != 0 || mysql_errno(&m_record) != 0)
            raise(source);
        return nullptr;
    }
    return takeResult(result);
}

bool cMySQL::inTransaction()
{
    if (!m_handle)
        return false;
    unsigned int status = 0;
    if (mariadb_get_infov(&m_record, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
        return false;
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

RecordsetPtr cMySQL::query(const QString& SQL, bool Silent)
{
    return runQuery(SQL, Silent, nullptr);
}

RecordsetPtr cMySQL::query(const QString& SQL, bool Silent, const Concealed& concealed)
{
    return runQuery(SQL, Silent, &concealed);
}

QString cMySQL::masked(QString text, const QStringList& secrets)
{
    // The longest first: a secret that holds a shorter one is masked whole.
    QStringList longestFirst = secrets;
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : longestFirst)
        if (!secret.isEmpty())
            text.replace(secret, MaskText);
    return text;
}

RecordsetPtr cMySQL::queryPrepared(const QString& SQL, const QStringList& parameters, bool Silent,
                                   const Concealed& concealed)
{
    return runQuery(SQL, Silent, &concealed, nullptr, &parameters);
}

RecordsetPtr cMySQL::runQuery(const QString& SQL, bool Silent, const Concealed* concealed,
                              const RowSink* sink, const QStringList* parameters)
{
    bool retried = false;
    m_outcomeLost = false;
    m_cancelled = false;
    m_failureText.clear();
    m_lastFailure = {};
    const bool onlyReads = m_readsOnly || SqlText::onlyReads(SQL);
    // A link a stop closed is opened again by the next command, before its first statement.
    if (m_reopenNext && !m_connecting && !reopen())
        return nullptr;
    // A transaction lives in its session: a statement of one is never sent on a new connection,
    // where it would run on its own, outside the transaction.
    const bool transaction = inTransaction();
    for (;;) {
        m_failedOutsideLibrary = false;
        try {
            RecordsetPtr result;
            if (sink)
                sendAndStream(codec().encode(SQL), *sink);
            else if (parameters)
                result = sendPrepared(codec().encode(SQL), *parameters);
            else
                result = sendAndStore(codec().encode(SQL), false, "cMysql::query");
            // A statement that ended before the stop arrived keeps its result.
            m_cancelled = false;
            m_lastFailure = {};
            return result;
        } catch (const MySQLError& e) {
            m_lastFailure = e;
            // Over TLS a link that broke under a statement is 2026 (the TLS layer met the end of
            // the stream): as lost as 2013, and as uncertain.
            const bool lost = e.number == 2006 || e.number == 2013 || e.number == 2026;
            if (m_cancelled)
                return stopped(lost, transaction, onlyReads, Silent);
            // A connection lost while it is being opened fails that connect instead.
            if (lost && m_connecting)
                throw;
            // A node that has left its cluster refuses statements without running them, and one
            // that fell behind (desynced, or applying a backlog) holds a causal read past the lock
            // wait: a read goes once more on a new connection, which is opened only on a synced
            // node.
            if (m_onCluster && (e.number == NodeNotReady || e.number == 1205) && !m_connecting && !retried &&
                !transaction && onlyReads) {
                if (!reopen())
                    return nullptr;
                if (m_oldSession == OldSession::Stopped)
                    return stopped(false, false, onlyReads, Silent);
                retried = true;
                continue;
            }
            if (lost && !retried) {
                // 2006: the statement never reached the server. 2013: the server may have
                // carried it out before the answer was lost; a change is then not sent again,
                // since only a read-back can tell whether it took effect. A read whose answer
                // ran out of time may still run on the server: it is sent again only once its
                // old session is certainly over.
                const bool sendAgain = !transaction && (e.number == 2006 || onlyReads);
                const bool ranOutOfTime =
                    e.number != 2006 && m_lastCallMs >= qint64(readLimitSeconds()) * 1000 - 500;
                const bool reopened = reopen();
                if (reopened && m_oldSession == OldSession::Stopped)
                    return stopped(false, transaction, onlyReads, Silent);
                // Set after the reconnect, whose own statements start afresh.
                m_outcomeLost = !sendAgain;
                const bool firstCopyMayRun =
                    e.number != 2006 && (m_oldSession == OldSession::StillRunning ||
                                         (ranOutOfTime && m_oldSession != OldSession::Gone));
                if (reopened && sendAgain && firstCopyMayRun) {
                    m_outcomeLost = true;
                    return reportQueryFailure(e.number, e.description, SQL, Silent, concealed);
                }
                if (!reopened || !sendAgain)
                    return nullptr;
                retried = true;
                continue;
            }
            return reportQueryFailure(e.number, e.description, SQL,
                                      Silent || (e.number == UnitRefused && !m_showsStops), concealed);
        } catch (...) {
            m_failedOutsideLibrary = true;
            const RuntimeError e = CurrentRuntimeError();
            m_lastFailure = {e.number, QStringLiteral("cMysql::query"), e.description};
            return reportQueryFailure(e.number, e.description, SQL, Silent, concealed);
        }
    }
}

// The operator stopped the statement: the command ends here. Nothing is sent again, no other
// server is asked, and the link is not opened again inside the stopped command. A link cut to
// stop it, or a session whose transaction the stop broke into, is closed (the server then rolls
// back what the session held); the next command opens a new one. A change the server was asked
// to stop may have taken effect all the same (a row written before the stop arrived), so its
// outcome is read back like a lost one, later.
RecordsetPtr cMySQL::stopped(bool lost, bool transaction, bool onlyReads, bool Silent)
{
    if (!m_connecting && (lost || transaction || inTransaction()))
        dropStoppedLink();
    m_outcomeLost = transaction || !onlyReads;
    m_cancelled = true;
    if (!Silent && m_showsStops && !m_connecting)
        showCancelled();
    return nullptr;
}

void cMySQL::dropStoppedLink()
{
    m_result.reset();
    closeRecord();
    m_reopenNext = true;
}

bool cMySQL::reopen()
{
    // Only a connection that was open has a session on the server that may linger.
    const unsigned long oldThread = m_handle ? mysql_thread_id(&m_record) : 0;
    const auto lastUsed = m_lastAnswer;
    const QString oldServer = m_sessionServer, oldHost = m_sessionHost;
    m_oldSession = OldSession::Gone;
    closeRecord();
    // Whether this connect shows its failure is decided for this connect only: the connection's
    // own setting stays as its owner made it.
    const bool quiet = m_noErrMsg;
    const bool opened =
        real_connect(m_host, m_user, m_password, m_db, m_port, QString(), 0, quiet || !m_showsStops, m_charset);
    m_noErrMsg = quiet;
    if (!opened)
        return false;
    m_reopenNext = false;
    if (oldThread != 0) {
        // On another server (another node behind the same address) the old session is out of
        // reach: whether it still runs cannot be told from here.
        m_oldSession = oldHost.isEmpty() || oldServer != m_sessionServer
                           ? OldSession::Unknown
                           : endOldSession(oldThread, lastUsed, oldHost);
    }
    return true;
}

// Ends the old session when it is certainly ours, and waits (a few seconds at most, and no
// longer than the operator lets it) until the server has let it go: a statement it still runs
// is over before anything is sent again.
cMySQL::OldSession cMySQL::endOldSession(unsigned long id, std::chrono::steady_clock::time_point lastUsed,
                                         const QString& oldHost)
{
    switch (oldSessionOwner(id, lastUsed, oldHost)) {
    case Owner::Gone:
        return OldSession::Gone;
    case Owner::Unknown:
        return OldSession::Unknown;
    case Owner::Ours:
        break;
    }
    askQuietly(QStringLiteral("KILL %1").arg(id));
    const QString present =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id);
    for (int i = 0; i < 25; ++i) {
        const RecordsetPtr rs = askQuietly(present);
        if (rs && !rs->Eof() && rs->Value(0) == QLatin1String("0"))
            return OldSession::Gone;
        if (pause(200))
            return OldSession::Stopped;
    }
    return OldSession::StillRunning;
}

// A statement of the connection's own housekeeping: no box, no reconnect, nothing on failure.
RecordsetPtr cMySQL::askQuietly(const QString& sql)
{
    try {
        return sendAndStore(codec().encode(sql), false, "cMysql::query");
    } catch (...) {
        return nullptr;
    }
}

// Every desk signs in with the same login, and desks behind one router share an address:
// user and address do not tell our session from another desk's. The address with the port the
// server saw this session come from does, together with the server that saw it.
void cMySQL::recordSessionMark()
{
    m_sessionServer.clear();
    m_sessionHost.clear();
    const RecordsetPtr own = askQuietly(QStringLiteral(
        "SELECT @@server_id, HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()"));
    if (!own || own->Eof())
        return;
    const QString host = own->Value(1);
    // A local socket has no port and names no session of its own.
    if (!host.contains(QLatin1Char(':')))
        return;
    m_sessionServer = own->Value(0);
    m_sessionHost = host;
}

// The old session's id names it only on the server run that handed it out: after a restart or
// on another server behind the same name, the id belongs to anybody. The session with the id
// is ours when the server has run since we last heard from it, and the session is of our user
// and came from the very address and port ours came from. A server that restarted since, or
// that has no session of the id, or only another's, holds ours no longer. Whatever cannot be
// checked is not known, and the old session is left to the server's timeout.
cMySQL::Owner cMySQL::oldSessionOwner(unsigned long id, std::chrono::steady_clock::time_point lastUsed,
                                      const QString& oldHost)
{
    const double idleSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lastUsed).count();
    const RecordsetPtr uptime = askQuietly(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Uptime'"));
    if (!uptime || uptime->Eof())
        return Owner::Unknown;
    if (uptime->Value(1).toDouble() <= idleSeconds)
        return Owner::Gone;

    const RecordsetPtr sessions = askQuietly(
        QStringLiteral(
            "SELECT ID, USER, HOST FROM information_schema.PROCESSLIST WHERE ID IN (%1, CONNECTION_ID())")
            .arg(id));
    if (!sessions)
        return Owner::Unknown;
    const unsigned long self = mysql_thread_id(&m_record);
    QString oldUser, ownUser;
    bool oldFound = false, hostMatches = false;
    for (; !sessions->Eof(); sessions->MoveNext()) {
        const unsigned long rowId = sessions->Value(0).toULong();
        if (rowId == id) {
            oldFound = true;
            oldUser = sessions->Value(1);
            hostMatches = sessions->Value(2) == oldHost;
        } else if (rowId == self) {
            ownUser = sessions->Value(1);
        }
    }
    if (ownUser.isEmpty())
        return Owner::Unknown;
    return oldFound && hostMatches && oldUser == ownUser ? Owner::Ours : Owner::Gone;
}

void cMySQL::showCancelled()
{
    Dialogs::Box box;
    box.text = CancelledText;
    box.caption = AppTitle;
    box.icon = Dialogs::Icon::Information;
    Dialogs::show(box);
}

bool cMySQL::clusterUnavailable(int number)
{
    return number == NodeNotReady || number == 1180 || number == 1205;
}

RecordsetPtr cMySQL::reportQueryFailure(int number, const QString& description, const QString& SQL,
                                        bool Silent, const Concealed* concealed)
{
    const QString said = concealed ? masked(description, concealed->secrets) : description;
    m_failureText = ProcErrorText(number, said, QStringLiteral("query"), QStringLiteral("cMySQL")) +
                    QStringLiteral("\r\n\r\n") + (concealed ? concealed->shown : SQL);
    // A cluster that cannot serve now is said in the program's words; the server's follow for
    // whoever looks into it.
    if (m_onCluster && clusterUnavailable(number))
        m_failureText = ClusterUnavailableText + QStringLiteral("\r\n\r\n") + m_failureText;
    if (!Silent)
        ShowPlainBox(m_failureText);
    return nullptr;
}

RecordsetPtr cMySQL::real_query(const QString& query, int Length)
{
    struct Busy
    {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(m_busy);
    QByteArray sql = codec().encode(query);
    if (Length >= 0 && Length < sql.size())
        sql.truncate(Length);
    return sendAndStore(sql, true, "cMysql::real_query");
}

RecordsetPtr cMySQL::list_dbs(const QString& wild)
{
    const QByteArray w = codec().encode(wild);
    MYSQL_RES* result = mysql_list_dbs(&m_record, w.isEmpty() ? nullptr : w.constData());
    return result ? takeResult(result) : nullptr;
}

RecordsetPtr cMySQL::list_tables(const QString& wild)
{
    const QByteArray w = codec().encode(wild);
    MYSQL_RES* result = mysql_list_tables(&m_record, w.isEmpty() ? nullptr : w.constData());
    return result ? takeResult(result) : nullptr;
}

RecordsetPtr cMySQL::list_fields(const QString& table, const QString& wild)
{
    const QByteArray t = codec().encode(table), w = codec().encode(wild);
    MYSQL_RES* result = mysql_list_fields(&m_record, t.constData(), w.isEmpty() ? nullptr : w.constData());
    return result ? takeResult(result) : nullptr;
}

RecordsetPtr cMySQL::list_processes()
{
    MYSQL_RES* result = mysql_list_processes(&m_record);
    return result ? takeResult(result) : nullptr;
}

void cMySQL::free_result()
{
    if (!m_doMemFree)
        return;
    // A recordset built on the result keeps reading it until it is closed.
    m_result.reset();
}

bool cMySQL::eof()
{
    return m_result ? mysql_eof(m_result.get()) != 0 : true;
}

int cMySQL::num_fields()
{
    return m_result ? static_cast<int>(mysql_num_fields(m_result.get())) : 0;
}

int cMySQL::num_rows()
{
    return m_result ? static_cast<int>(static_cast<quint32>(mysql_num_rows(m_result.get()))) : 0;
}

void cMySQL::data_seek(int row)
{
    if (m_result)
        mysql_data_seek(m_result.get(), static_cast<my_ulonglong>(static_cast<quint32>(row)));
}

// A value is decoded straight onto the end of the recordset's text: no code page gives more
// units than bytes, and the buffer keeps its room from one record to the next.
void cMySQL::appendText(const AnsiCodec& codec, const char* bytes, qsizetype length,
                        std::vector<char16_t>& text)
{
    const size_t at = text.size();
    text.resize(at + static_cast<size_t>(length) + 1);
    text.resize(at + static_cast<size_t>(codec.decodeInto(bytes, length, text.data() + at)));
}

// The result's columns as the recordset's fields: a name that two columns share is qualified
// with its table on both.
void cMySQL::appendFields(Recordset& rs, MYSQL_RES* result)
{
    const unsigned n = mysql_num_fields(result);
    std::vector<ColumnInfo> columns(n);
    if (MYSQL_FIELD* fields = mysql_fetch_fields(result)) {
        for (unsigned i = 0; i < n; ++i) {
            ColumnInfo& c = columns[i];
            c.name = PtrToStr(fields[i].name);
            c.mark = QStringLiteral("1");
            c.width = QString::number(static_cast<qint32>(static_cast<quint32>(fields[i].length)));
            c.table = PtrToStr(fields[i].table);
            int dup = 0;
            for (unsigned j = 0; j < i; ++j) {
                if (columns[j].name != c.name)
                    continue;
                if (columns[j].mark == QLatin1String("1")) {
                    columns[j].name = columns[j].table + QLatin1Char('.') + columns[j].name;
                    columns[j].mark = QStringLiteral("2");
                }
                ++dup;
            }
            if (dup > 0) {
                c.name = c.table + QLatin1Char('.') + c.name;
                c.mark = QStringLiteral("2");
            }
        }
    }
    for (const ColumnInfo& c : columns)
        rs.AppendField(c.name, Recordset::adVarWChar, c.width.toInt(), -1);
}

RecordsetPtr cMySQL::BuildRecordset()
{
    auto rs = std::make_shared<Recordset>();
    const quint32 r = static_cast<quint32>(mysql_num_rows(m_result.get()));
    appendFields(*rs, m_result.get());

    // The recordset reads the rows where the library stored them, walking them as it moves,
    // and decodes a value when it is read (values lose their trailing blanks there): the text
    // is not held twice.
    MYSQL_RES* result = m_result.get();
    mysql_data_seek(result, 0);
    rs->OpenInPlace(
        m_result, static_cast<int>(r),
        [result, next = mysql_row_tell(result)](int) mutable -> const char* const* {
            // The result's own cursor may have moved since: the walk keeps its place itself.
            mysql_row_seek(result, next);
            const MYSQL_ROW values = mysql_fetch_row(result);
            next = mysql_row_tell(result);
            return values;
        },
        [codec = codec()](const char* bytes, qsizetype length, std::vector<char16_t>& text) {
            appendText(codec, bytes, length, text);
        });
    return rs;
}
