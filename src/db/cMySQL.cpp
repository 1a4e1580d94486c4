#include "cMySQL.h"

#include "forms/Dialogs.h"
#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"
#include "util/AppTitle.h"
#include "forms/ErrorBox.h"

#include <QFile>

#include <cstring>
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
    if (m_recordState != RecordState::Closed)
        mysql_close(&m_record);
    m_recordState = RecordState::Closed;
    m_handle = nullptr;
}

// The library needs a freshly initialised record for every connect attempt.
void cMySQL::prepareRecord()
{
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

cMySQL::CallRunner& callRunner()
{
    static cMySQL::CallRunner runner;
    return runner;
}

} // namespace

void cMySQL::applyConnectOptions()
{
    applyTimeouts(&m_record, networkTimeouts());
    applyTransportSecurity(&m_record);
}

void cMySQL::SetCallRunner(CallRunner runner)
{
    callRunner() = std::move(runner);
}

// The library's waiting calls go through the installed runner, which may run them on a
// thread of their own while the windows go on. Only one at a time on a connection: the
// library's record is not to be shared.
bool cMySQL::runCall(const std::function<void()>& work)
{
    if (m_inCall)
        throw MySQLError{2014, QStringLiteral("cMysql::query"),
                         QStringLiteral("Commands out of sync; you can't run this command now")};
    m_inCall = true;
    m_callRunning = true;
    struct Done
    {
        cMySQL& c;
        ~Done() { c.m_inCall = false; }
    } done{*this};
    const unsigned long thread = m_handle ? mysql_thread_id(&m_record) : 0;
    std::thread stopper;
    bool cancelled = false;
    const auto body = [&] {
        work();
        m_callRunning = false;
    };
    const auto cancel = [&] {
        if (!stopper.joinable() && thread != 0)
            stopper = std::thread([this, thread] { stopStatement(thread); });
    };
    if (const CallRunner& runner = callRunner())
        cancelled = runner(body, cancel);
    else
        body();
    if (stopper.joinable())
        stopper.join();
    m_cancelled = cancelled;
    return cancelled;
}

// Stops the statement this connection waits for, the way the mariadb client does on Ctrl+C:
// KILL QUERY over a second, short connection of the same login. When that cannot be had,
// the link itself is cut, so that the wait ends at once instead of at its time limit.
void cMySQL::stopStatement(unsigned long thread)
{
    MYSQL killer;
    bool stopped = false;
    if (mysql_init(&killer)) {
        applyTimeouts(&killer, {5, 5, 5});
        applyTransportSecurity(&killer);
        const AnsiCodec codec = AnsiCodec::forCharsetName(mysql_character_set_name(&killer));
        const QByteArray h = codec.encode(m_host), u = codec.encode(m_user), p = codec.encode(m_password),
                         s = codec.encode(m_unixSocket);
        if (mysql_real_connect(&killer, orNull(h), orNull(u), orNull(p), nullptr, static_cast<unsigned>(m_port),
                               orNull(s), 0)) {
            const QByteArray kill = "KILL QUERY " + QByteArray::number(static_cast<qulonglong>(thread));
            stopped = mysql_real_query(&killer, kill.constData(), static_cast<unsigned long>(kill.size())) == 0;
        }
        mysql_close(&killer);
    }
    if (!stopped && m_callRunning)
        mariadb_cancel(&m_record);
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

    try {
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
                             PtrToStr(mysql_error(&m_record)) + CRLF + CRLF + connectFailureMessage(number)};
        }
        m_lastAnswer = std::chrono::steady_clock::now();
        // The character set agreed in the handshake; the character-set step may change it.
        m_codec = AnsiCodec::forCharsetName(mysql_character_set_name(&m_record));
        recordThreadId(user);
        if (!m_charset.isEmpty())
            setCharacterSet();
        recordSessionMark();
    } catch (const MySQLError& e) {
        return connectFailed(e);
    } catch (...) {
        const RuntimeError e = CurrentRuntimeError();
        return connectFailed(MySQLError{e.number, QStringLiteral("cMysql::real_connect"), e.description});
    }
    return true;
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
    const QString ini = ProgramFolder::join(ProgramFolder::path(), QStringLiteral("config.ini"));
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
    // one whose answer was lost counts as failed (the reconnect's own statements answered since).
    if (!m_handle || m_failedOutsideLibrary || m_outcomeLost)
        return -1;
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
