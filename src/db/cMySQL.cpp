#include "cMySQL.h"

#include "forms/Dialogs.h"
#include "forms/ErrorBox.h"
#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"
#include "os/UserFolders.h"
#include "util/AppTitle.h"

#include "os/SocketCut.h"

#include <QElapsedTimer>
#include <QFile>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString connectFailureMessage(int number)
{
    QString message = QStringLiteral("데이터베이스 서버에 접속할 수 없습니다.");
    if (number == 2003) {
        message +=
            CRLF + CRLF + QStringLiteral("인터넷이 연결되어 있는지 확인 해 주세요.") + CRLF + CRLF +
            QStringLiteral("인터넷이 연결되어 있다면 방화벽이나 각종 스파이웨어 차단 프로그램이 가동중인지 "
                           "확인해 주세요.") +
            CRLF + QStringLiteral("관련 프로그램이 데이터베이스 접속을 방해하는 경우 일 수도 있습니다.");
    }
    return message;
}

struct TransportSecurity
{
    cMySQL::Tls mode = cMySQL::Tls::Off;
    QByteArray caFile;
};

TransportSecurity& transportSecurity()
{
    static TransportSecurity security;
    return security;
}

cMySQL::Timeouts& networkTimeouts()
{
    static cMySQL::Timeouts timeouts;
    return timeouts;
}

// An empty setting goes to the library as a null pointer, so it uses its default.
const char* orNull(const QByteArray& bytes)
{
    return bytes.isEmpty() ? nullptr : bytes.constData();
}

} // namespace

// The link of the connection as a stop sees it. The socket is a duplicate of the library's, so
// cutting it from another thread never touches what the library may be freeing meanwhile.
struct cMySQL::Link
{
    std::atomic<bool> cut{false};
    std::mutex lock;
    std::unique_ptr<SocketCut> socket;

    void keep(std::uintptr_t handle)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!socket)
            socket = std::make_unique<SocketCut>(handle);
    }
    void forget()
    {
        std::lock_guard<std::mutex> hold(lock);
        socket.reset();
    }
    void cutNow()
    {
        cut = true;
        std::lock_guard<std::mutex> hold(lock);
        if (socket)
            socket->cut();
    }
};

// What the stopper needs, copied: it runs on a thread of its own and may outlive the call.
struct cMySQL::StopTarget
{
    QByteArray host, user, password, unixSocket;
    unsigned port = 0;
    unsigned long thread = 0;
    QString server; // the session's @@server_id as seen at connect
};

cMySQL::cMySQL()
{
    if (!mysql_init(&m_record))
        throw MySQLError{512, QStringLiteral("cMysql::Initialize"),
                         QStringLiteral("Cannot Initialize a mysql record::Fatal")};
    m_noErrMsg = false;
    m_doMemFree = false;
    m_busy = false;
}

cMySQL::~cMySQL()
{
    m_result.reset();
    closeRecord();
}

void cMySQL::closeRecord()
{
    // The stop's duplicate would keep the socket open after the library has let it go.
    if (m_link)
        m_link->forget();
    if (m_recordState != RecordState::Closed)
        mysql_close(&m_record);
    m_recordState = RecordState::Closed;
    m_handle = nullptr;
}

// The library needs a freshly initialised record for every connect attempt.
void cMySQL::prepareRecord()
{
    if (m_link)
        m_link->forget();
    if (m_recordState == RecordState::Used)
        mysql_close(&m_record);
    if (m_recordState != RecordState::Fresh)
        mysql_init(&m_record);
    m_recordState = RecordState::Used;
    m_handle = nullptr;
    applyConnectOptions();
}

void cMySQL::SetTimeouts(const Timeouts& timeouts)
{
    networkTimeouts() = timeouts;
}

void cMySQL::SetTransportSecurity(Tls mode, const QString& caFile)
{
    transportSecurity() = {mode, QFile::encodeName(caFile)};
}

namespace {

// Without them the library waits on a silent server for ever: for a greeting that never
// comes, or for an answer while the server is stopped.
void applyTimeouts(MYSQL* record, const cMySQL::Timeouts& t)
{
    mysql_optionsv(record, MYSQL_OPT_CONNECT_TIMEOUT, &t.connectSeconds);
    mysql_optionsv(record, MYSQL_OPT_READ_TIMEOUT, &t.readSeconds);
    mysql_optionsv(record, MYSQL_OPT_WRITE_TIMEOUT, &t.writeSeconds);
}

// The library's own TLS: it refuses the connect, with its reason, when the server cannot
// give what is asked.
void applyTransportSecurity(MYSQL* record)
{
    const TransportSecurity& security = transportSecurity();
    if (security.mode == cMySQL::Tls::Off)
        return;
    const my_bool on = 1;
    const my_bool verify = security.mode == cMySQL::Tls::Verify ? 1 : 0;
    mysql_optionsv(record, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(record, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (security.mode == cMySQL::Tls::Verify)
        mysql_optionsv(record, MYSQL_OPT_SSL_CA, security.caFile.constData());
}

// Only the sign-in methods the servers use: a server (or a machine posing as one) that asks for
// the password in clear text, or through a dialog, gets nothing.
void restrictAuthentication(MYSQL* record)
{
    mysql_optionsv(record, MARIADB_OPT_RESTRICTED_AUTH, cMySQL::AllowedAuthentication);
}

} // namespace

void cMySQL::applyConnectOptions()
{
    applyTimeouts(&m_record, networkTimeouts());
    applyTransportSecurity(&m_record);
    restrictAuthentication(&m_record);
    // The library's waits on the socket look at the operator's stop as well.
    mysql_optionsv(&m_record, MARIADB_OPT_IO_WAIT, &cMySQL::waitOnLink);
}

// ---- calls that wait on the server, and their stop ---------------------------------------------

namespace {

// The link the calls of this thread wait on, while a call runs.
thread_local cMySQL::Link* t_link = nullptr;

cMySQL::CallRunner& callRunner()
{
    static cMySQL::CallRunner runner;
    return runner;
}

} // namespace

void cMySQL::SetCallRunner(CallRunner runner)
{
    callRunner() = std::move(runner);
}

// The library's wait for its socket: the same as its own, but it also ends when the link was cut.
int cMySQL::waitOnLink(my_socket socket, my_bool isRead, int timeoutMs)
{
    static const std::atomic<bool> never{false};
    const auto handle = static_cast<std::uintptr_t>(socket);
    // The library's own wait takes 0 for no limit.
    const int limit = timeoutMs == 0 ? -1 : timeoutMs;
    Link* link = t_link;
    if (!link)
        return SocketWait::wait(handle, isRead != 0, limit, never);
    // During a connect this is the first the program sees of the socket.
    link->keep(handle);
    return SocketWait::wait(handle, isRead != 0, limit, link->cut);
}

// After a connect: the socket a stop cuts is the one of the open connection, and every wait on
// it goes through waitOnLink.
void cMySQL::keepLinkSocket()
{
    m_link->forget();
    my_socket socket{};
    if (mariadb_get_infov(&m_record, MARIADB_CONNECTION_SOCKET, &socket) == 0) {
        SocketWait::neverBlock(static_cast<std::uintptr_t>(socket));
        m_link->keep(static_cast<std::uintptr_t>(socket));
    }
}

// The library's waiting calls go through the installed runner, which may run them on a
// thread of their own while the windows go on. Only one at a time on a connection: the
// library's record is not to be shared.
//
// The operator's stop: a statement is asked to stop on the server (KILL QUERY, as the mariadb
// client does on Ctrl+C); when the call still runs CutAfterMs later (the link is dead, or the
// server did not listen), the link is cut. A connect has no statement yet: its link is cut at
// once. The stopper never makes this thread wait without the windows going on.
bool cMySQL::runCall(const std::function<void()>& work)
{
    if (m_inCall)
        throw MySQLError{2014, QStringLiteral("cMysql::query"),
                         QStringLiteral("Commands out of sync; you can't run this command now")};
    m_inCall = true;
    struct Done
    {
        cMySQL& c;
        ~Done() { c.m_inCall = false; }
    } done{*this};
    if (!m_link)
        m_link = std::make_shared<Link>();
    m_link->cut = false;
    const std::shared_ptr<Link> link = m_link;

    struct Ending
    {
        std::mutex lock;
        std::condition_variable changed;
        bool ended = false;
    };
    const auto ending = std::make_shared<Ending>();
    StopTarget target;
    if (m_handle) {
        target = {m_codec.encode(m_host),
                  m_codec.encode(m_user),
                  m_codec.encode(m_password),
                  m_codec.encode(m_unixSocket),
                  static_cast<unsigned>(m_port),
                  mysql_thread_id(&m_record),
                  m_sessionServer};
    }
    std::thread stopper;
    const auto body = [&] {
        t_link = link.get();
        work();
        t_link = nullptr;
        std::lock_guard<std::mutex> hold(ending->lock);
        ending->ended = true;
        ending->changed.notify_all();
    };
    const auto cancel = [&] {
        if (stopper.joinable())
            return;
        if (target.thread == 0) {
            link->cutNow();
            return;
        }
        stopper = std::thread([link, ending, target] {
            std::thread killer([target] { stopStatement(target); });
            {
                std::unique_lock<std::mutex> hold(ending->lock);
                if (!ending->changed.wait_for(hold, std::chrono::milliseconds(CutAfterMs),
                                              [&] { return ending->ended; }))
                    link->cutNow();
            }
            killer.join();
        });
    };
    const CallRunner& runner = callRunner();
    QElapsedTimer took;
    took.start();
    const bool cancelled = runner ? runner(body, cancel) : (body(), false);
    m_lastCallMs = took.elapsed();
    if (stopper.joinable()) {
        // The stop must be over before the connection's next statement, which a late KILL
        // QUERY would hit instead.
        if (runner)
            runner([&] { stopper.join(); }, {});
        else
            stopper.join();
    }
    m_cancelled = cancelled;
    if (cancelled && m_connecting)
        m_connectCancelled = true;
    return cancelled;
}

bool cMySQL::pause(int ms)
{
    // The operator's stop ends the pause at once.
    struct Stop
    {
        std::mutex lock;
        std::condition_variable changed;
        bool asked = false;
    };
    const auto stop = std::make_shared<Stop>();
    const auto sleep = [ms, stop] {
        std::unique_lock<std::mutex> hold(stop->lock);
        stop->changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return stop->asked; });
    };
    const CallRunner& runner = callRunner();
    if (!runner) {
        sleep();
        return false;
    }
    return runner(sleep, [stop] {
        std::lock_guard<std::mutex> hold(stop->lock);
        stop->asked = true;
        stop->changed.notify_all();
    });
}

unsigned cMySQL::readLimitSeconds()
{
    return networkTimeouts().readSeconds;
}

// KILL QUERY over a second, short connection of the same login, to the very server that holds
// the session: behind one address another server may have a session of that number.
void cMySQL::stopStatement(const StopTarget& target)
{
    if (target.server.isEmpty())
        return;
    MYSQL killer;
    if (!mysql_init(&killer))
        return;
    const unsigned limit = CutAfterMs / 1000;
    applyTimeouts(&killer, {limit, limit, limit});
    applyTransportSecurity(&killer);
    restrictAuthentication(&killer);
    if (mysql_real_connect(&killer, orNull(target.host), orNull(target.user), orNull(target.password),
                           nullptr, target.port, orNull(target.unixSocket), 0)) {
        const char* const ask = "SELECT @@server_id";
        bool sameServer = false;
        if (mysql_real_query(&killer, ask, static_cast<unsigned long>(std::strlen(ask))) == 0) {
            if (MYSQL_RES* result = mysql_store_result(&killer)) {
                const MYSQL_ROW row = mysql_fetch_row(result);
                sameServer = row && row[0] && QString::fromLatin1(row[0]) == target.server;
                mysql_free_result(result);
            }
        }
        if (sameServer) {
            const QByteArray kill =
                "KILL QUERY " + QByteArray::number(static_cast<qulonglong>(target.thread));
            mysql_real_query(&killer, kill.constData(), static_cast<unsigned long>(kill.size()));
        }
    }
    mysql_close(&killer);
}

QString cMySQL::PtrToStr(const char* pointer)
{
    return decodeText(codec(), pointer);
}

// Bytes up to the first NUL without trailing blanks. A blank is 0x20 in every
// code page used here and never a trail byte.
qsizetype cMySQL::trimmedLength(const char* pointer)
{
    qsizetype length = static_cast<qsizetype>(std::strlen(pointer));
    while (length > 0 && pointer[length - 1] == ' ')
        --length;
    return length;
}

QString cMySQL::decodeText(const AnsiCodec& codec, const char* pointer)
{
    if (!pointer || !*pointer)
        return QString();
    return codec.decode(pointer, trimmedLength(pointer));
}

void cMySQL::raise(const char* source)
{
    throw MySQLError{static_cast<int>(mysql_errno(&m_record)), QString::fromLatin1(source),
                     PtrToStr(mysql_error(&m_record))};
}

bool cMySQL::real_connect(const QString& host, const QString& user, const QString& passwd, const QString& db,
                          int port, const QString& unix_socket, int clientflag, bool NoErrMsg,
                          const QString& sCharSet)
{
    if (!host.isEmpty())
        m_host = host;
    if (!user.isEmpty())
        m_user = user;
    if (!passwd.isEmpty())
        m_password = passwd;
    if (!db.isEmpty())
        m_db = db;
    if (!unix_socket.isEmpty())
        m_unixSocket = unix_socket;
    if (port != 3306)
        m_port = port;
    if (clientflag != 0)
        m_clientFlags = clientflag;
    if (!sCharSet.isEmpty())
        m_charset = sCharSet;
    m_noErrMsg = NoErrMsg;

    // The statements real_connect sends itself must not start another reconnect.
    const bool nested = m_connecting;
    m_connecting = true;
    struct Restore
    {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_connecting, nested};
    if (!nested)
        m_connectCancelled = false;

    try {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            prepareRecord();
            // Until the server has answered, text goes in the library's own character set.
            m_codec = AnsiCodec::forCharsetName(mysql_character_set_name(&m_record));
            const QByteArray h = m_codec.encode(m_host), u = m_codec.encode(m_user),
                             p = m_codec.encode(m_password), d = m_codec.encode(m_db),
                             s = m_codec.encode(m_unixSocket);
            MYSQL* handle = nullptr;
            runCall([&] {
                handle = mysql_real_connect(&m_record, orNull(h), orNull(u), orNull(p), orNull(d),
                                            static_cast<unsigned>(port), orNull(s),
                                            static_cast<unsigned long>(static_cast<unsigned>(m_clientFlags)));
            });
            m_handle = handle;
            if (!m_handle) {
                int number = static_cast<int>(mysql_errno(&m_record));
                // MariaDB Connector/C reports a refused or unreachable TCP host as 2002, the number
                // that MySQL keeps for a local socket; the host failure is 2003 to this program.
                const bool tcp =
                    m_unixSocket.isEmpty() && !m_host.isEmpty() && m_host != QLatin1String("localhost");
                if (number == 2002 && tcp)
                    number = 2003;
                throw MySQLError{number, QStringLiteral("cMysql::real_connect"),
                                 PtrToStr(mysql_error(&m_record)) + CRLF + CRLF +
                                     connectFailureMessage(number)};
            }
            m_lastAnswer = std::chrono::steady_clock::now();
            // The character set agreed in the handshake; the character-set step may change it.
            m_codec = AnsiCodec::forCharsetName(mysql_character_set_name(&m_record));
            recordThreadId(user);
            if (!m_charset.isEmpty())
                setCharacterSet();
            recordSessionMark();
            const QString unusable = unusableClusterNode();
            if (unusable.isEmpty())
                break;
            if (waited.elapsed() >= NodeWaitMs || m_connectCancelled)
                throw MySQLError{NodeNotReady, QStringLiteral("cMysql::real_connect"),
                                 unusable + CRLF + CRLF + connectFailureMessage(NodeNotReady)};
            closeRecord();
            if (pause(NodePauseMs)) {
                m_connectCancelled = true;
                throw MySQLError{NodeNotReady, QStringLiteral("cMysql::real_connect"), unusable};
            }
        }
        if (m_connectCancelled && !nested)
            return connectCancelled();
        keepLinkSocket();
    } catch (const MySQLError& e) {
        if (m_connectCancelled && !nested)
            return connectCancelled();
        return connectFailed(e);
    } catch (...) {
        const RuntimeError e = CurrentRuntimeError();
        return connectFailed(MySQLError{e.number, QStringLiteral("cMysql::real_connect"), e.description});
    }
    return true;
}

// A node of a Galera cluster serves this session only when it is synced with the cluster, and
// then with causal reads. The reason it cannot be used, or nothing; nothing on any other server.
QString cMySQL::unusableClusterNode()
{
    m_onCluster = false;
    const RecordsetPtr wsrep = askQuietly(QStringLiteral("SHOW VARIABLES LIKE 'wsrep_on'"));
    if (!wsrep || wsrep->Eof() || wsrep->Value(1).compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0)
        return QString();
    m_onCluster = true;
    const auto status = [this](const char* name) {
        const RecordsetPtr rs =
            askQuietly(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name)));
        return rs && !rs->Eof() ? rs->Value(1) : QString();
    };
    const QString state = status("wsrep_local_state_comment");
    const QString ready = status("wsrep_ready");
    if (state != QLatin1String("Synced") || ready.compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("WSREP: the cluster node is not synced (wsrep_local_state_comment: %1, "
                              "wsrep_ready: %2)")
            .arg(state.isEmpty() ? QStringLiteral("?") : state,
                 ready.isEmpty() ? QStringLiteral("?") : ready);
    try {
        sendAndStore(codec().encode(QStringLiteral("SET SESSION wsrep_sync_wait = 1")), false,
                     "cMysql::query");
    } catch (const MySQLError& e) {
        return QStringLiteral("WSREP: causal reads refused: %1").arg(e.description);
    }
    return QString();
}

// A connect the operator stopped stays stopped, even when the server answered meanwhile: the
// connection is closed, and the operator is told that the work was cancelled, nothing more.
bool cMySQL::connectCancelled()
{
    if (m_handle)
        closeRecord();
    m_cancelled = true;
    if (!m_noErrMsg)
        showCancelled();
    return false;
}

// A connection that broke while real_connect was still using it is closed, so that
// nothing counts it as open.
bool cMySQL::connectFailed(const MySQLError& e)
{
    if (m_handle)
        closeRecord();
    showConnectError(e);
    return false;
}

void cMySQL::showConnectError(const MySQLError& e)
{
    if (m_noErrMsg)
        return;
    ShowPlainBox(QStringLiteral("Error %1 %2").arg(e.number).arg(e.description));
}

void cMySQL::recordThreadId(const QString& userKey)
{
    const QString ini =
        ProgramFolder::join(UserFolders::path(UserFolders::Kind::Config), QStringLiteral("config.ini"));
    const QString previous = GetPrivateProfileString(QStringLiteral("LPID"), userKey, QString(), 100, ini);
    WritePrivateProfileString(QStringLiteral("LPID2"), userKey, previous, ini);
    WritePrivateProfileString(QStringLiteral("LPID"), userKey, QString::number(mysql_thread_id(&m_record)),
                              ini);
}

void cMySQL::setCharacterSet()
{
    Counted version = QueryCount(QStringLiteral("SHOW VARIABLES LIKE 'version'"));
    const QString serverVersion =
        version.count >= 1 && version.recordset ? version.recordset->Value(1) : QString();
    CloseRS(version.recordset);
    if (!serverVersion.startsWith(QLatin1String("5.")))
        return;
    Counted client = QueryCount(QStringLiteral("SHOW VARIABLES like 'character_set_client'"));
    if (client.count > 0 && client.recordset) {
        const QString current = client.recordset->Value(1);
        m_codec = AnsiCodec::forCharsetName(current.toLatin1().constData());
        if (current != m_charset && ExecuteCount(QStringLiteral("set names ") + m_charset) >= 0)
            m_codec = AnsiCodec::forCharsetName(m_charset.toLatin1().constData());
    }
    CloseRS(client.recordset);
}

cMySQL::Counted cMySQL::QueryCount(const QString& SQL)
{
    Counted result;
    result.recordset = query(SQL, false);
    result.count = affected_rows();
    return result;
}

int cMySQL::ExecuteCount(const QString& SQL)
{
    Counted result = QueryCount(SQL);
    CloseRS(result.recordset);
    return result.count;
}

void cMySQL::CloseRS(RecordsetPtr& recordset)
{
    if (!recordset)
        return;
    if (recordset->State() == Recordset::adStateOpen)
        recordset->Close();
    recordset.reset();
}

// ---- forwarding members ----------------------------------------------------------------------

int cMySQL::affected_rows()
{
    // A statement that never reached a connection, or whose result could not be kept, changed nothing;
    // one whose answer was lost, or that the operator stopped, counts as failed (the reconnect's own
    // statements answered since).
    if (!m_handle || m_failedOutsideLibrary || m_outcomeLost || m_cancelled)
        return -1;
    if (m_streamedRows >= 0)
        return m_streamedRows;
    return static_cast<int>(static_cast<quint32>(mysql_affected_rows(&m_record)));
}

int cMySQL::insert_id()
{
    return static_cast<int>(static_cast<quint32>(mysql_insert_id(&m_record)));
}

int cMySQL::err_no()
{
    return static_cast<int>(mysql_errno(&m_record));
}

QString cMySQL::err_description()
{
    return PtrToStr(mysql_error(&m_record));
}

int cMySQL::thread_safe()
{
    return static_cast<int>(mysql_thread_safe());
}

void cMySQL::Kill(int PID)
{
    mysql_kill(&m_record, static_cast<unsigned long>(static_cast<quint32>(PID)));
}

void cMySQL::debug_push(const QString& DBUG_PUSH)
{
    mysql_debug(codec().encode(DBUG_PUSH).constData());
}

void cMySQL::create_db(const QString& db)
{
    // The client library has no create call of its own; the name is sent as a quoted identifier.
    QString name = db;
    name.replace(QLatin1Char('`'), QLatin1String("``"));
    const QByteArray sql = codec().encode(QStringLiteral("CREATE DATABASE `") + name + QLatin1Char('`'));
    if (mysql_real_query(&m_record, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        raise("cMysql::create_db");
}

void cMySQL::select_db(const QString& db)
{
    if (mysql_select_db(&m_record, codec().encode(db).constData()) != 0)
        raise("cMysql::select_db");
}

void cMySQL::dump_debug_info()
{
    if (mysql_dump_debug_info(&m_record) != 0)
        raise("cMysql::dump_debug_info");
}

void cMySQL::Refresh(int refresh_options)
{
    if (mysql_refresh(&m_record, static_cast<unsigned>(refresh_options)) != 0)
        raise("cMysql::refresh");
}

void cMySQL::shutdown()
{
    if (mysql_shutdown(&m_record, SHUTDOWN_DEFAULT) != 0)
        raise("cMysql::shutdown");
}

void cMySQL::ping()
{
    if (m_busy)
        return;
    if (mysql_ping(&m_record) != 0)
        raise("cMysql::ping");
}

QString cMySQL::get_client_info()
{
    const char* s = mysql_get_client_info();
    if (!s)
        raise("cMysql::get_client_info");
    return PtrToStr(s);
}

QString cMySQL::get_host_info()
{
    const char* s = mysql_get_host_info(&m_record);
    if (!s)
        raise("cMysql::get_host_info");
    return PtrToStr(s);
}

QVariant cMySQL::get_server_info()
{
    const char* s = mysql_get_server_info(&m_record);
    if (!s)
        raise("cMysql::get_server_info");
    return QVariant(PtrToStr(s));
}

int cMySQL::get_proto_info()
{
    const unsigned v = mysql_get_proto_info(&m_record);
    if (v == 0)
        raise("cMysql::get_proto_info");
    return static_cast<int>(v);
}

QString cMySQL::info()
{
    const char* s = mysql_info(&m_record);
    if (!s)
        raise("cMysql::info");
    return PtrToStr(s);
}

QString cMySQL::stat()
{
    const char* s = mysql_stat(&m_record);
    if (!s)
        raise("cMysql::stat");
    return PtrToStr(s);
}

int cMySQL::thread_id()
{
    const unsigned long id = mysql_thread_id(&m_record);
    if (id == 0)
        raise("cMysql::thread_id");
    return static_cast<int>(static_cast<quint32>(id));
}

QString cMySQL::escape_string(const QString& from)
{
    const AnsiCodec c = codec();
    const QByteArray in = c.encode(from);
    QByteArray out(in.size() * 2 + 1, '\0');
    unsigned long n =
        m_handle ? mysql_real_escape_string(&m_record, out.data(), in.constData(),
                                            static_cast<unsigned long>(in.size()))
                 : mysql_escape_string(out.data(), in.constData(), static_cast<unsigned long>(in.size()));
    return c.decode(out.constData(), static_cast<qsizetype>(n));
}
