// Encrypted connections against the sandbox started with its own CA: the
// library's TLS does the work; a connection that cannot be had the way the
// deployment asks is refused with the connect box and the library's reason.
#include "db/cMySQL.h"

#include "RecordingDialogs.h"
#include "SandboxTls.h"
#include "TestEnv.h"
#include "util/AppTitle.h"

#include "TestSockets.h"

#include <QFile>

#include <atomic>
#include <thread>

namespace {

// A machine posing as the server: it greets like a MySQL server that signs in with the given
// method and keeps whatever the client sends back.
class PosingServer
{
  public:
    explicit PosingServer(const QByteArray& method)
    {
        m_listener = TestSockets::listenOn("127.0.0.1", 0, &m_port);
        if (m_port == 0)
            return;
        m_thread = std::thread([this, method] { serve(method); });
    }
    ~PosingServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        TestSockets::closeSocket(m_listener);
    }
    int port() const { return m_port; }
    // What the client sent after the greeting.
    QByteArray received()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

  private:
    void serve(const QByteArray& method)
    {
        pollfd p{static_cast<decltype(pollfd::fd)>(m_listener), POLLIN, 0};
        while (!m_stop && TestSockets::pollSockets(&p, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        const int client = static_cast<int>(::accept(m_listener, nullptr, nullptr));
        // Protocol 10 greeting: version, session id, scramble, capabilities (4.1 protocol,
        // secure connection, plug-in sign-in; no TLS), character set, status, sign-in method.
        QByteArray body;
        body += char(10);
        body += QByteArray("5.7.44-posing") + '\0';
        body += QByteArray("\x01\x00\x00\x00", 4);
        body += QByteArray("abcdefgh") + '\0';
        const quint32 capabilities = 0x00000001 | 0x00000200 | 0x00002000 | 0x00008000 | 0x00080000;
        body += char(capabilities & 0xff);
        body += char((capabilities >> 8) & 0xff);
        body += char(33);
        body += QByteArray("\x02\x00", 2);
        body += char((capabilities >> 16) & 0xff);
        body += char((capabilities >> 24) & 0xff);
        body += char(21);
        body += QByteArray(10, '\0');
        body += QByteArray("ijklmnopqrst") + '\0';
        body += method + '\0';
        QByteArray packet;
        packet += char(body.size() & 0xff);
        packet += char((body.size() >> 8) & 0xff);
        packet += char(0);
        packet += char(0);
        packet += body;
        ::send(client, packet.constData(), static_cast<int>(packet.size()), MSG_NOSIGNAL);
        // Whatever comes back within two seconds, until the client closes.
        for (int waited = 0; waited < 2000; waited += 50) {
            pollfd c{static_cast<decltype(pollfd::fd)>(client), POLLIN, 0};
            if (TestSockets::pollSockets(&c, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const auto n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_received.append(buffer, static_cast<int>(n));
        }
        TestSockets::closeSocket(client);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    QByteArray m_received;
};

class TlsTest : public TempProgramFolder
{
  protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        AppTitle = QStringLiteral("C/S 관리자");
        ASSERT_TRUE(QFile::exists(TestEnv::sandboxTlsFile("ca.pem")))
            << "start the sandbox with scripts/sandbox-db start --tls";
    }
    void TearDown() override
    {
        SandboxTls::use();
        TestEnv::adminExec(QStringLiteral("SET GLOBAL require_secure_transport = OFF"));
        TempProgramFolder::TearDown();
    }

    // The cipher of the connection's session, empty when it travels in clear text.
    static QString cipher(cMySQL& c)
    {
        auto rs = c.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"), false);
        return rs ? rs->Value(1) : QStringLiteral("<none>");
    }

    RecordingDialogs dialogs;
};

TEST_F(TlsTest, ConnectsOnlyTheWayTheDeploymentAsks)
{
    const QString caInFolder = folder() + QStringLiteral("/db-ca.pem");
    const struct
    {
        const char* name;
        cMySQL::Tls mode;
        const char* caFile; // copied into the program folder as db-ca.pem; empty: none there
        bool serverRequiresTls;
        bool connects;
        bool encrypted;
    } cases[] = {
        {"off", cMySQL::Tls::Off, "", false, true, false},
        {"required", cMySQL::Tls::Required, "", false, true, true},
        {"verify with the server's CA", cMySQL::Tls::Verify, "ca.pem", false, true, true},
        {"verify with an unrelated CA", cMySQL::Tls::Verify, "other-ca.pem", false, false, false},
        // A site moving to a new CA deploys both: any of them may sign the server's certificate.
        {"verify with a file of two CAs, the server's second", cMySQL::Tls::Verify, "other-ca.pem ca.pem",
         false, true, true},
        {"verify without a CA file", cMySQL::Tls::Verify, "", false, false, false},
        {"off, server requires TLS", cMySQL::Tls::Off, "", true, false, false},
        {"required, server requires TLS", cMySQL::Tls::Required, "", true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(caInFolder);
        QByteArray cas;
        for (const QString& name :
             QString::fromLatin1(k.caFile).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QFile ca(TestEnv::sandboxTlsFile(name));
            ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
            cas += ca.readAll();
        }
        if (!cas.isEmpty()) {
            QFile file(caInFolder);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(cas);
        }
        ASSERT_TRUE(TestEnv::adminExec(QStringLiteral("SET GLOBAL require_secure_transport = %1")
                                           .arg(k.serverRequiresTls ? "ON" : "OFF")));
        cMySQL::SetTransportSecurity(k.mode, caInFolder);
        if (!k.connects)
            dialogs.expect();
        cMySQL c;
        EXPECT_EQ(c.real_connect(TestEnv::sandboxHost(), QStringLiteral("root"), TestEnv::RootPassword,
                                 QStringLiteral("app_admin"), TestEnv::sandboxPort(), QString(), 0, false,
                                 QStringLiteral("euckr")),
                  k.connects);
        if (k.connects) {
            EXPECT_EQ(dialogs.count(), 0);
            EXPECT_EQ(!cipher(c).isEmpty(), k.encrypted) << cipher(c).toStdString();
            auto name =
                c.query(QStringLiteral("SELECT user_name FROM app_user WHERE user_id = 'kim01'"), false);
            ASSERT_TRUE(name);
            EXPECT_EQ(name->Value(0), QStringLiteral("김철수"));
        } else {
            ASSERT_EQ(dialogs.count(), 1);
            // The connect box: the library's reason, then the program's sentence.
            EXPECT_TRUE(dialogs.last().text.startsWith("Error ")) << dialogs.last().text.toStdString();
            EXPECT_TRUE(dialogs.last().text.contains("\r\n\r\n데이터베이스 서버에 접속할 수 없습니다."))
                << dialogs.last().text.toStdString();
            EXPECT_FALSE(c.isConnected());
        }
        dialogs.clear();
    }
}

// A machine on the path that poses as the server and asks for the password in clear text (the
// client would send it as it is) gets nothing: the connection refuses sign-in methods other than
// the servers' own, with the connect box.
TEST_F(TlsTest, ServerAskingForTheClearTextPasswordIsRefused)
{
    const QByteArray password = "the-desk-secret-4711";
    for (const char* method : {"mysql_clear_password", "dialog"}) {
        SCOPED_TRACE(method);
        PosingServer server{QByteArray(method)};
        ASSERT_NE(server.port(), 0);
        SandboxTls::off(); // what a man in the middle meets where TLS is not checked
        dialogs.expect();
        cMySQL c;
        EXPECT_FALSE(c.real_connect(QStringLiteral("127.0.0.1"), QStringLiteral("csdesk"),
                                    QString::fromLatin1(password), QStringLiteral("app_admin"), server.port(),
                                    QString(), 0, false, QStringLiteral("euckr")));
        EXPECT_FALSE(server.received().contains(password)) << server.received().toHex().constData();
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_TRUE(dialogs.last().text.contains("\r\n\r\n데이터베이스 서버에 접속할 수 없습니다."))
            << dialogs.last().text.toStdString();
        EXPECT_FALSE(dialogs.last().text.contains(QString::fromLatin1(password)));
        dialogs.clear();
    }
}

} // namespace
