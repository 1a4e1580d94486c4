#pragma once
// Shared test fixtures: a temporary program folder and settings root, and the
// address of the sandbox database server that scripts/test starts.

#include "QtPrinters.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace TestEnv {

QString sandboxHost();
int sandboxPort();
// Administrative login of the account database and the member database login.
inline const char* const RootPassword = "vqrtnzbkp4..";
inline const char* const MemberUser = "webreadonly";
inline const char* const MemberPassword = "guestviewer5217";

// The desk login the sandbox makes with scripts/sql/desk-grants.sql (scripts/sandbox-db).
inline const char* const DeskUser = "csdesk";
inline const char* const DeskPassword = "sandbox-desk-4417";
// Its twin with the same grants that may connect without TLS, for the tests whose fault proxy
// reads the statements on the way.
inline const char* const PlainDeskUser = "csdesk_plain";

// What one statement on a login's own connection came to: its error number (0: carried out) and
// its rows, columns joined with a TAB.
struct Answer
{
    unsigned error = 0;
    QString message;
    QStringList rows;
};
// Runs a statement on a new connection of the given login to the given sandbox server, over TLS
// checked against the sandbox's CA when `tls` (the connect's failure is the answer's error).
Answer runAs(const char* user, const char* password, const QString& host, const QString& sql,
             bool tls = true);

// Runs a statement as root on the sandbox through the mariadb client library
// directly, bypassing the code under test. Returns false (and fails the test) on error.
bool adminExec(const QString& sql);
// First column of the first row of a query, or an empty string.
QString adminScalar(const QString& sql);
// All rows of a query, columns joined with a TAB.
QStringList adminRows(const QString& sql);
// A file of the sandbox's TLS material (ca.pem, other-ca.pem), made by sandbox-db start --tls.
QString sandboxTlsFile(const QString& name);
// The path under which the sandbox server (a Linux process) sees a local file:
// the same path, except for the Windows tests under Wine.
QString serverPath(const QString& localPath);
// True for the Windows tests under Wine, whose sockets are Linux sockets underneath: a
// non-blocking connect on the loopback there completes at once, as on Windows it never does.
bool underWine();
// Restarts the sandbox server on its data, as scripts/sandbox-db restart does; false on failure.
bool restartSandbox();
// The same on another server of the sandbox (its read replica).
QStringList adminRowsOn(const QString& host, const QString& sql);

} // namespace TestEnv

// A temporary program folder and settings root for one test; both are removed after it.
class TempProgramFolder : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    QString folder() const { return m_program.path(); }
    QString settingsRoot() const { return m_settings.path(); }

  private:
    QTemporaryDir m_program;
    QTemporaryDir m_settings;
};

// Environment variables set (a value) or removed (none) for as long as this lives; each is
// restored to what it was before.
class ScopedVariables
{
  public:
    ScopedVariables() = default;
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;
    ~ScopedVariables()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
            apply(it->first, it->second);
    }
    void set(const char* name, const std::optional<QByteArray>& value)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        apply(name, value);
    }

  private:
    static void apply(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};
