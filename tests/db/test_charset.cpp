// Korean text crosses the client library intact whichever character set the
// connection ends up with. Runs against the sandbox reporting its own version
// and again against it reporting 5.1.73, where "set names" is sent.
#include "db/cMySQL.h"

#include "RecordingDialogs.h"
#include "TestEnv.h"
#include "util/AppTitle.h"

namespace {

class CharsetTest : public TempProgramFolder
{
protected:
    bool connect(cMySQL& c, const QString& charset)
    {
        return c.real_connect(TestEnv::sandboxHost(), QStringLiteral("root"), TestEnv::RootPassword,
                              QStringLiteral("app_admin"), TestEnv::sandboxPort(), QString(), 0, false, charset);
    }
    static QString clientCharset(cMySQL& c)
    {
        auto rs = c.query(QStringLiteral("SHOW VARIABLES LIKE 'character_set_client'"), false);
        return rs ? rs->Value(1) : QString();
    }
    RecordingDialogs dialogs;
};

TEST_F(CharsetTest, OnlyVersion5ServersGetSetNames)
{
    const bool v5 = TestEnv::adminScalar(QStringLiteral("SELECT VERSION()")).startsWith(QLatin1String("5."));
    cMySQL c;
    ASSERT_TRUE(connect(c, QStringLiteral("euckr")));
    if (v5) {
        EXPECT_EQ(clientCharset(c), "euckr");
        EXPECT_EQ(c.codec().kind(), AnsiCodec::Kind::Cp949);
    } else {
        EXPECT_NE(clientCharset(c), "euckr");
        EXPECT_EQ(c.codec().kind(), AnsiCodec::Kind::Utf8);
    }

    cMySQL plain;
    ASSERT_TRUE(connect(plain, QString()));
    EXPECT_NE(clientCharset(plain), "euckr");
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(CharsetTest, KoreanTextRoundTrips)
{
    for (const QString& charset : {QStringLiteral("euckr"), QString()}) {
        SCOPED_TRACE(charset.toStdString());
        cMySQL c;
        ASSERT_TRUE(connect(c, charset));
        auto name = c.query(QStringLiteral("SELECT user_name FROM app_user WHERE user_id = 'kim01'"), false);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->Value(0), QStringLiteral("김철수"));

        // The literal reaches the server intact when it matches the rows the administrator counts.
        const QString classCount = QStringLiteral("SELECT COUNT(*) FROM app_admin.app_priv WHERE bigo2 = '로벤지사후불정산'");
        auto count = c.query(classCount, false);
        ASSERT_TRUE(count);
        EXPECT_EQ(count->Value(0), TestEnv::adminScalar(classCount));
        EXPECT_GE(count->Value(0).toInt(), 9);

        c.query(QStringLiteral("DELETE FROM cs_admin_log WHERE user_id = 'charset-test'"), false);
        c.query(QStringLiteral("INSERT INTO cs_admin_log (user_id, bigo) VALUES ('charset-test', '차단 해제')"), false);
        EXPECT_EQ(c.affected_rows(), 1);
        EXPECT_EQ(TestEnv::adminScalar(QStringLiteral(
                      "SELECT bigo FROM app_admin.cs_admin_log WHERE user_id = 'charset-test'")),
                  QStringLiteral("차단 해제"));
        c.query(QStringLiteral("DELETE FROM cs_admin_log WHERE user_id = 'charset-test'"), false);
    }
    EXPECT_EQ(dialogs.count(), 0);
}

} // namespace
