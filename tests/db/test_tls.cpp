// Encrypted connections against the sandbox started with its own CA: the
// library's TLS does the work; a connection that cannot be had the way the
// deployment asks is refused with the connect box and the library's reason.
#include "db/cMySQL.h"

#include "RecordingDialogs.h"
#include "TestEnv.h"
#include "util/AppTitle.h"

#include <QFile>

namespace {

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
        cMySQL::SetTransportSecurity(cMySQL::Tls::Off);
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
        {"verify without a CA file", cMySQL::Tls::Verify, "", false, false, false},
        {"off, server requires TLS", cMySQL::Tls::Off, "", true, false, false},
        {"required, server requires TLS", cMySQL::Tls::Required, "", true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(caInFolder);
        if (*k.caFile) {
            ASSERT_TRUE(QFile::copy(TestEnv::sandboxTlsFile(QString::fromLatin1(k.caFile)), caInFolder));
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

} // namespace
