#pragma once
// One connection of the MySQL client library with its settings and its current
// stored result. Row-returning calls hand their rows over as an in-memory
// Recordset whose fields are all text.

#include "Recordset.h"
#include "os/AnsiCodec.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <mysql.h>

// Raised by the members of cMySQL; callers catch it.
struct MySQLError
{
    int number = 0;
    QString source; // "cMysql::" + member
    QString description;
};

class cMySQL
{
  public:
    // How connections protect their link to the server.
    enum class Tls {
        Off,      // as the server offers: plain text unless the server insists
        Required, // encrypted or not at all
        Verify,   // encrypted, to a server whose certificate the given CA signed for its host name
    };
    // Applies to every connect from now on, reconnects included.
    static void SetTransportSecurity(Tls mode, const QString& caFile = QString());

    // How long the library waits on the network before it gives up with an error: for the
    // server's greeting and the login (connect), for each answer that is due (read) and for
    // the server to take a statement (write). Applies to every connect from now on.
    struct Timeouts
    {
        unsigned connectSeconds = 10;
        unsigned readSeconds = 60;
        unsigned writeSeconds = 60;
    };
    static void SetTimeouts(const Timeouts& timeouts);

    // Runs a call of the library that waits on the server, and returns whether the operator
    // cancelled it. `cancel` asks the server to stop the statement; the runner calls it at
    // most once, while the call runs. Without a runner the call runs in place.
    using CallRunner =
        std::function<bool(const std::function<void()>& call, const std::function<void()>& cancel)>;
    static void SetCallRunner(CallRunner runner);
    // What the operator is told when a statement was stopped at their request.
    static inline const QString CancelledText = QStringLiteral("요청한 작업을 취소하였습니다.");
    // How long a stopped call may go on after the server was asked to stop it before its link is cut.
    static constexpr int CutAfterMs = 2000;
    // The sign-in methods a connection accepts from a server: the ones of the MySQL 5.x and MariaDB
    // servers here, which prove the password without sending it (a server or a machine posing as
    // one that asks for it in clear text, through a dialog, or for a key to encrypt it with, is
    // refused before anything is sent).
    static constexpr const char* AllowedAuthentication = "mysql_native_password,client_ed25519";

    // The link as a stop sees it (defined with the calls).
    struct Link;

    cMySQL(); // throws MySQLError 512 when the library cannot initialise a record
    ~cMySQL();
    cMySQL(const cMySQL&) = delete;
    cMySQL& operator=(const cMySQL&) = delete;

    // Properties: stored only; sent to the server at the next real_connect.
    QString user() const { return m_user; }
    void setUser(const QString& v) { m_user = v; }
    QString password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }
    QString host() const { return m_host; }
    void setHost(const QString& v) { m_host = v; }
    QString db() const { return m_db; }
    void setDb(const QString& v) { m_db = v; }
    QString unix_socket() const { return m_unixSocket; }
    void setUnixSocket(const QString& v) { m_unixSocket = v; }
    int port() const { return m_port; }
    void setPort(int v) { m_port = v; }
    int ClientFlags() const { return m_clientFlags; }
    // True when the last query changed data, or may have, and its answer was lost with the
    // connection: the statement was not sent again, and only the server can tell whether it
    // took effect. Inside a transaction every lost statement counts so: the transaction went
    // with the session. The connection has been reopened when isConnected().
    bool outcomeLost() const { return m_outcomeLost; }
    // True when the operator stopped the last query or connect (Esc, the wait window's button,
    // closing a window during it). It has shown its box unless told not to.
    bool cancelled() const { return m_cancelled; }
    // Whether a stopped query, and the failed reopening of a lost link, show their boxes
    // themselves; false while the caller tells the operator in one box of its own what the stop
    // or the loss left behind.
    void setShowsStops(bool shows) { m_showsStops = shows; }
    // Every statement of this connection only reads, whatever its text calls: its login can do
    // nothing else (the member check's function). A read whose answer was lost is then sent
    // again by the same rules as any read.
    void setReadsOnly(bool readsOnly) { m_readsOnly = readsOnly; }
    // Why the last query failed: the server's or the library's error of its statement, kept when
    // the connection has been reopened since (a lost answer). Number 0 when it did not fail.
    const MySQLError& lastFailure() const { return m_lastFailure; }
    void setClientFlags(int v) { m_clientFlags = v; }
    void setDoMemFree(bool v) { m_doMemFree = v; }

    // Never raises; reports a failure in a message box unless NoErrMsg, and returns false.
    bool real_connect(const QString& host, const QString& user, const QString& passwd, const QString& db,
                      int port, const QString& unix_socket, int clientflag, bool NoErrMsg,
                      const QString& sCharSet);
    bool isConnected() const { return m_handle != nullptr; }
    // The link was closed by the operator's stop; the next statement opens it again.
    bool reopensNext() const { return m_reopenNext; }
    // Whether the server is a node of a Galera cluster, as the last connect found it. Such a
    // session is opened only on a node synced with its cluster, and its reads wait until the
    // node has applied what the cluster had committed when they began (causal reads).
    bool onCluster() const { return m_onCluster; }
    // The server's answer on a node that is not, or no longer, part of its cluster's primary
    // component (wsrep_ready OFF): the statement was not carried out.
    static constexpr int NodeNotReady = 1047;
    // The server refused a transaction as a whole and rolled it back itself: a deadlock, or on a
    // cluster a commit that lost to another node's change of the same rows. While stops are not
    // shown (setShowsStops), its caller tells the operator and the statement shows no box.
    static constexpr int UnitRefused = 1213;
    // How long a connect keeps trying while it finds nodes that are not synced: behind a balancer
    // each new connection may be handed to another node, and a cluster that has just lost a node
    // is ready again within seconds. The pause between two tries.
    static constexpr int NodeWaitMs = 10000;
    static constexpr int NodePauseMs = 500;
    // Whether the server holds a transaction open on this connection, as its last answer said.
    bool inTransaction();
    // Closes the connection and opens it again, ending the old session on the server (and with
    // it any transaction it held) when it is certainly ours. False when the connect failed (it
    // has shown its own box).
    bool reopen();

    // Members that forward to the library.
    int affected_rows();
    int insert_id();
    int err_no();
    QString err_description();
    int thread_safe();
    void Kill(int PID);
    void debug_push(const QString& DBUG_PUSH);
    void create_db(const QString& db);
    void select_db(const QString& db);
    void dump_debug_info();
    void Refresh(int refresh_options);
    void shutdown();
    void ping();
    QString get_client_info();
    QString get_host_info();
    QVariant get_server_info();
    int get_proto_info();
    QString info();
    QString stat();
    int thread_id();
    // The text escaped by the library for a string literal of this connection.
    QString escape_string(const QString& from);

    // Query results.
    RecordsetPtr query(const QString& SQL, bool Silent);
    // A statement that carries a secret, such as a typed password: the box of its failure shows
    // `shown` in its place, and the server's description with every secret masked.
    struct Concealed
    {
        QString shown;
        QStringList secrets;
    };
    RecordsetPtr query(const QString& SQL, bool Silent, const Concealed& concealed);
    // One statement prepared on the server and run with `parameters` bound to its markers ("?")
    // as text: the values travel apart from the statement's text. Rows, failures, stops and
    // lost answers as query's; a failure's box shows concealed.shown and masks concealed.secrets
    // in the server's description. MariaDB shows and logs a prepared statement with the values
    // written into its text all the same (its process list, its general and slow logs) unless it
    // is a compound statement (BEGIN NOT ATOMIC ... END), which keeps its markers there.
    RecordsetPtr queryPrepared(const QString& SQL, const QStringList& parameters, bool Silent,
                               const Concealed& concealed);
    // What a box shows in place of a secret.
    static inline const QString MaskText = QStringLiteral("********");
    // The text with every occurrence of each (non-empty) secret replaced by MaskText.
    static QString masked(QString text, const QStringList& secrets);
    // A read whose rows are handed over while they arrive, instead of being stored whole first:
    // `rows` reads one batch of them (from its first record, each once; valid during the call),
    // `first` counts the rows handed before it. A read sent again after a lost link hands its
    // rows again from 0. The batches come on this thread: from its event loop while the call
    // runs on another (see SetCallRunner), the rest when it has ended. Answers the number of
    // rows, or -1 when the read failed (after its box, unless Silent) or was stopped; the rows
    // handed over by then are not the answer.
    using RowSink = std::function<void(Recordset& rows, int first)>;
    int queryRows(const QString& SQL, bool Silent, const RowSink& sink);
    // The tick count (Clock) at which the last queryRows had its answer off the link, the
    // time the caller spent on rows handed over on the call's own thread (a call run in place)
    // left out: the server's statement and its rows' transfer, not what the caller did with
    // them. None when that read failed or was stopped.
    std::optional<std::uint32_t> rowsArrivedTick() const { return m_rowsArrivedTick; }
    RecordsetPtr real_query(const QString& query, int Length);
    RecordsetPtr list_dbs(const QString& wild);
    RecordsetPtr list_tables(const QString& wild);
    RecordsetPtr list_fields(const QString& table, const QString& wild);
    RecordsetPtr list_processes();
    void free_result();
    bool eof();
    int num_fields();
    int num_rows();

    // The box text of the last query's failure, shown or not; empty when it did not fail so.
    QString failureText() const { return m_failureText; }
    // The server's answers of a cluster that cannot take statements now: the node left the
    // cluster's primary component (1047), the statement was aborted when it did (1180, on
    // commit), or a node held it past the lock wait (1205).
    static bool clusterUnavailable(int number);
    // What the operator is told of them.
    static inline const QString ClusterUnavailableText =
        QStringLiteral("데이터베이스 클러스터를 지금 사용할 수 없습니다. 잠시 후 다시 실행하세요.");

    // Text in the code page of the character set the server uses for this session.
    AnsiCodec codec() const { return m_codec; }

  private:
    struct Counted
    {
        RecordsetPtr recordset;
        int count = 0;
    };

    Counted QueryCount(const QString& SQL);
    int ExecuteCount(const QString& SQL);
    static void CloseRS(RecordsetPtr& recordset);
    QString PtrToStr(const char* pointer);
    static qsizetype trimmedLength(const char* pointer);
    static QString decodeText(const AnsiCodec& codec, const char* pointer);
    static void appendText(const AnsiCodec& codec, const char* bytes, qsizetype length,
                           std::vector<char16_t>& text);
    void data_seek(int row);

    RecordsetPtr sendAndStore(const QByteArray& sql, bool realQuery, const char* source);
    RecordsetPtr takeResult(MYSQL_RES* result);
    RecordsetPtr BuildRecordset();
    void appendFields(Recordset& rs, MYSQL_RES* result);
    void sendAndStream(const QByteArray& sql, const RowSink& sink);
    RecordsetPtr sendPrepared(const QByteArray& sql, const QStringList& parameters);
    [[noreturn]] void raise(const char* source);
    void prepareRecord();
    void applyConnectOptions();
    bool runCall(const std::function<void()>& work);
    struct StopTarget;
    static void stopStatement(const StopTarget& target);
    // Lets time pass while the windows go on; true when the operator stopped the wait.
    static bool pause(int ms);
    // The read limit connections are opened with, in seconds.
    static unsigned readLimitSeconds();
    static int waitOnLink(my_socket socket, my_bool isRead, int timeoutMs);
    void keepLinkSocket();
    bool connectCancelled();
    // What became of the session a reopen left behind: certainly over, still running its
    // statement, not known (another server, or the checks failed), or the operator stopped the
    // wait for its end.
    enum class OldSession { Gone, StillRunning, Unknown, Stopped };
    OldSession endOldSession(unsigned long id, std::chrono::steady_clock::time_point lastUsed,
                             const QString& oldHost);
    void closeRecord();
    void showConnectError(const MySQLError& e);
    bool connectFailed(const MySQLError& e);
    void recordThreadId(const QString& userKey);
    void setCharacterSet();
    RecordsetPtr askQuietly(const QString& sql);
    void recordSessionMark();
    QString unusableClusterNode();
    enum class Owner { Ours, Gone, Unknown };
    Owner oldSessionOwner(unsigned long id, std::chrono::steady_clock::time_point lastUsed,
                          const QString& oldHost);
    void dropStoppedLink();
    RecordsetPtr stopped(bool lost, bool transaction, bool onlyReads, bool Silent);
    static void showCancelled();
    RecordsetPtr runQuery(const QString& SQL, bool Silent, const Concealed* concealed,
                          const RowSink* sink = nullptr, const QStringList* parameters = nullptr);
    RecordsetPtr reportQueryFailure(int number, const QString& description, const QString& SQL, bool Silent,
                                    const Concealed* concealed);

    enum class RecordState { Fresh, Used, Closed };

    MYSQL* m_handle = nullptr;
    MYSQL m_record;
    RecordState m_recordState = RecordState::Fresh;
    // The stored result of the last statement; the recordsets built on it share it and read
    // their values in place.
    std::shared_ptr<MYSQL_RES> m_result;
    // The rows the last statement handed over while they arrived; -1 after any other.
    int m_streamedRows = -1;
    bool m_readsOnly = false;
    MySQLError m_lastFailure;
    std::optional<std::uint32_t> m_rowsArrivedTick;
    // Recorded by the connection itself: the library learns of "set names" only from the
    // session-state tracking that 5.x servers never send.
    AnsiCodec m_codec{AnsiCodec::Kind::Utf8};
    // Set while real_connect runs: the statements it sends itself never start another reconnect.
    bool m_connecting = false;
    // When the server last answered this connection: after a server restart that is longer
    // ago than the server's uptime.
    std::chrono::steady_clock::time_point m_lastAnswer{};
    // What only this session has, as the server saw it when it was opened: the server's id
    // and the session's "address:port". Empty when it could not be learnt.
    QString m_sessionServer;
    QString m_sessionHost;
    bool m_onCluster = false;
    // Set when the last query failed after the library had answered (its rows could not be kept).
    bool m_failedOutsideLibrary = false;
    bool m_outcomeLost = false;
    // A library call is under way (it may run on another thread meanwhile).
    bool m_inCall = false;
    // What a stop needs of the link: a socket of our own to cut, and the mark that it was cut.
    std::shared_ptr<Link> m_link;
    // The operator cancelled the last call.
    bool m_cancelled = false;
    bool m_showsStops = true;
    QString m_failureText;
    // Some call of the connect under way was stopped.
    bool m_connectCancelled = false;
    // What became of the old session at the last reopen.
    OldSession m_oldSession = OldSession::Gone;
    // A stop closed the link: the next statement, of the next command, opens a new one first.
    bool m_reopenNext = false;
    // How long the last call of the library took.
    qint64 m_lastCallMs = 0;

    QString m_user;
    QString m_password;
    QString m_host;
    QString m_db;
    QString m_unixSocket;
    int m_clientFlags = 0;
    int m_port = 0;
    QString m_charset;
    bool m_noErrMsg = false;
    bool m_doMemFree = false;
    bool m_busy = false;
};
