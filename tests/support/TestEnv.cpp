/*
 * Reaches the sandbox server for tests. Host, port and folder come from environment variables or
 * defaults. Admin opens a root connection per call, which adminExec, adminRowsOn, adminRows and
 * adminScalar each use once. runAs makes one connection per statement for any login, with or
 * without TLS. Rows from both paths come back as strings with columns joined by a TAB, and NULL
 * appears as the text "NULL". The sandbox restart and path mapping take a Wine-specific path on
 * Windows builds. TempProgramFolder points the program folder and settings root at its temporary
 * directories for one test and clears them after.
 */
#include "TestEnv.h"

#include "os/ProgramFolder.h"
#include "os/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#ifdef _WIN32
#include <windows.h>
#endif

#include <mysql.h>

namespace TestEnv {

QString sandboxHost()
{
    // An unset or empty variable gives the loopback address.
    const QByteArray host = qgetenv("ACCT_SANDBOX_HOST");
    return host.isEmpty() ? QStringLiteral("127.0.0.1") : QString::fromUtf8(host);
}

int sandboxPort()
{
    bool ok = false;
    // ok stays false when the variable is unset or not a number, giving 3306.
    const int port = qEnvironmentVariableIntValue("ACCT_SANDBOX_PORT", &ok);
    return ok ? port : 3306;
}

namespace {

// On the cluster sandbox a session's reads wait for what the cluster committed before them, as
// the program's own do: a test reads through one node what it wrote through another.
void causalReads(MYSQL* db)
{
    // Applied only when ACCT_SANDBOX_CLUSTER is non-empty.
    if (!qEnvironmentVariableIsEmpty("ACCT_SANDBOX_CLUSTER"))
        mysql_query(db, "SET SESSION wsrep_sync_wait = 15");
}

// One root connection for the lifetime of the object, closed in the destructor even when the
// connect failed.
struct Admin
{
    MYSQL* db = nullptr;
    explicit Admin(const QString& host = sandboxHost())
    {
        db = mysql_init(nullptr);
        mysql_options(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        // Encrypted where the sandbox offers it, so that a test may make the server insist.
        const QByteArray ca = QFile::encodeName(sandboxTlsFile(QStringLiteral("ca.pem")));
        // Without the CA file the CA option is left unset.
        if (QFile::exists(QString::fromLocal8Bit(ca)))
            mysql_optionsv(db, MYSQL_OPT_SSL_CA, ca.constData());
        if (!mysql_real_connect(db, host.toUtf8().constData(), "root", RootPassword, nullptr,
                                static_cast<unsigned>(sandboxPort()), nullptr, 0)) {
            // The failure is recorded but the object is still built, so the caller's query then
            // fails on this handle and reports too.
            ADD_FAILURE() << "sandbox connect failed: " << host.toStdString() << ": " << mysql_error(db);
        } else {
            // Asked for again: a server like 5.1 ignores a character set it does not know from the handshake.
            mysql_set_character_set(db, "utf8mb4");
            causalReads(db);
        }
    }
    ~Admin() { mysql_close(db); }
};

} // namespace

Answer runAs(const char* user, const char* password, const QString& host, const QString& sql, bool tls)
{
    Answer answer;
    MYSQL* db = mysql_init(nullptr);
    mysql_options(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray ca = QFile::encodeName(sandboxTlsFile(QStringLiteral("ca.pem")));
    // With tls, the server's certificate must check out against the sandbox CA; without,
    // SSL_ENFORCE off lets the connection go unencrypted.
    if (tls) {
        const my_bool verify = 1;
        mysql_optionsv(db, MYSQL_OPT_SSL_CA, ca.constData());
        mysql_optionsv(db, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    } else {
        const my_bool off = 0;
        mysql_optionsv(db, MYSQL_OPT_SSL_ENFORCE, &off);
    }
    const QByteArray statement = sql.toUtf8();
    // A failed connect and a failed statement both land in error and message, so callers test one
    // field.
    if (!mysql_real_connect(db, host.toUtf8().constData(), user, password, nullptr,
                            static_cast<unsigned>(sandboxPort()), nullptr, 0) ||
        mysql_real_query(db, statement.constData(), static_cast<unsigned long>(statement.size())) != 0) {
        answer.error = mysql_errno(db);
        answer.message = QString::fromUtf8(mysql_error(db));
    } else if (MYSQL_RES* res = mysql_store_result(db)) {
        const unsigned n = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            QStringList cols;
            for (unsigned i = 0; i < n; ++i)
                cols << (row[i] ? QString::fromUtf8(row[i]) : QStringLiteral("NULL"));
            answer.rows << cols.join(QLatin1Char('\t'));
        }
        mysql_free_result(res);
    } else if (mysql_errno(db) != 0) {
        answer.error = mysql_errno(db);
        answer.message = QString::fromUtf8(mysql_error(db));
    }
    mysql_close(db);
    return answer;
}

bool adminExec(const QString& sql)
{
    Admin admin;
    if (mysql_query(admin.db, sql.toUtf8().constData()) != 0) {
        ADD_FAILURE() << "admin statement failed: " << mysql_error(admin.db) << "\n" << sql.toStdString();
        return false;
    }
    // Frees any result set the statement returned before the connection closes.
    if (MYSQL_RES* res = mysql_store_result(admin.db))
        mysql_free_result(res);
    return true;
}

QStringList adminRows(const QString& sql)
{
    return adminRowsOn(sandboxHost(), sql);
}

QStringList adminRowsOn(const QString& host, const QString& sql)
{
    QStringList rows;
    Admin admin(host);
    // Runs on a fresh connection, so session settings do not carry from one call to the next.
    if (mysql_query(admin.db, sql.toUtf8().constData()) != 0) {
        ADD_FAILURE() << "admin query failed: " << mysql_error(admin.db) << "\n" << sql.toStdString();
        return rows;
    }
    MYSQL_RES* res = mysql_store_result(admin.db);
    if (!res)
        return rows;
    const unsigned n = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        QStringList cols;
        for (unsigned i = 0; i < n; ++i)
            cols << (row[i] ? QString::fromUtf8(row[i]) : QStringLiteral("NULL"));
        rows << cols.join(QLatin1Char('\t'));
    }
    mysql_free_result(res);
    return rows;
}

QString adminScalar(const QString& sql)
{
    const QStringList rows = adminRows(sql);
    // Takes the text before the first TAB: a row "42\tx" gives "42". A NULL first column gives
    // "NULL", not an empty string.
    return rows.isEmpty() ? QString() : rows.first().section(QLatin1Char('\t'), 0, 0);
}

namespace {

// The sandbox's folder, as scripts/sandbox-db chooses it.
QString sandboxDir()
{
    // ACCT_SOURCE_DIR is fixed at build time.
    return qEnvironmentVariableIsEmpty("ACCT_SANDBOX_DIR") ? QStringLiteral(ACCT_SOURCE_DIR "/.sandbox")
                                                           : qEnvironmentVariable("ACCT_SANDBOX_DIR");
}

} // namespace

QString sandboxTlsFile(const QString& name)
{
    return sandboxDir() + QStringLiteral("/tls/") + name;
}

#ifdef _WIN32
namespace {

QByteArray readyMark()
{
    QFile file(sandboxDir() + QStringLiteral("/ready"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool restartSandbox()
{
    // Under Wine the script runs as the Linux program it is, but Wine's start cannot
    // wait for a Linux program: the script's end is seen in the mark it writes last.
    const QByteArray before = readyMark();
    if (!QProcess::startDetached(QStringLiteral("start.exe"),
                                 {QStringLiteral("/unix"),
                                  QStringLiteral(ACCT_SOURCE_DIR "/scripts/sandbox-db"),
                                  QStringLiteral("restart")})) {
        ADD_FAILURE() << "sandbox restart could not be started";
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 100 ms for up to 120 s.
    while (waited.elapsed() < 120000) {
        const QByteArray now = readyMark();
        // An empty mark means the file is missing or not yet written.
        if (!now.isEmpty() && now != before)
            return true;
        QThread::msleep(100);
    }
    ADD_FAILURE() << "the sandbox did not come back within 120 s";
    return false;
}
#else
bool restartSandbox()
{
    QProcess script;
    script.start(QStringLiteral(ACCT_SOURCE_DIR "/scripts/sandbox-db"), {QStringLiteral("restart")});
    // Success needs the script to end within 120 s, normally, with exit code 0.
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0) {
        ADD_FAILURE() << "sandbox restart failed: " << script.readAllStandardError().toStdString();
        return false;
    }
    return true;
}
#endif

bool underWine()
{
#ifdef _WIN32
    // The export is looked up by name in ntdll.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

QString serverPath(const QString& localPath)
{
#ifdef _WIN32
    // Wine's own export names the Linux file behind a Windows path.
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName) {
        const std::wstring path = QDir::toNativeSeparators(localPath).toStdWString();
        // The returned buffer is freed on the process heap after copying; if the export is missing
        // or returns null, the path is returned as given.
        if (char* name = unixName(path.c_str())) {
            const QString result = QString::fromUtf8(name);
            ::HeapFree(::GetProcessHeap(), 0, name);
            return result;
        }
    }
#endif
    return localPath;
}

} // namespace TestEnv

void TempProgramFolder::SetUp()
{
    // Stops the test if either temporary directory could not be made, before any override is set.
    ASSERT_TRUE(m_program.isValid());
    ASSERT_TRUE(m_settings.isValid());
    ProgramFolder::setOverride(m_program.path());
    SettingsStore::setRoot(m_settings.path());
}

void TempProgramFolder::TearDown()
{
    // Empty strings clear the overrides for the next test.
    ProgramFolder::setOverride(QString());
    SettingsStore::setRoot(QString());
}
