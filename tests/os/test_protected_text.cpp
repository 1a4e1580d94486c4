// The remembered password in the settings store: what the operator typed comes
// back exactly, a password an earlier build stored in clear text carries over,
// and where the system protects it the stored value does not show it.
#include "os/ProtectedText.h"
#include "os/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString App = QStringLiteral("온결 업무관리");
const QString Section = QStringLiteral("Config");
const QString Key = QStringLiteral("passwd");
const QString Absent = QStringLiteral("<absent>");

class ProtectedSetting : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef Q_OS_WIN
        SettingsStore::setRoot(QStringLiteral("Software\\csadmin tests\\")
                               + QUuid::createUuid().toString(QUuid::WithoutBraces));
#else
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setRoot(m_dir.path());
#endif
    }
    void TearDown() override
    {
#ifdef Q_OS_WIN
        ::RegDeleteTreeW(HKEY_CURRENT_USER, SettingsStore::root().toStdWString().c_str());
#endif
        SettingsStore::setRoot(QString());
    }

    static QString stored() { return GetSetting(App, Section, Key, Absent); }
    static QString read(const QString& defaultValue = QString())
    {
        return GetProtectedSetting(App, Section, Key, ProtectedText::RememberedPassword, defaultValue);
    }
    static bool save(const QString& value)
    {
        return SaveProtectedSetting(App, Section, Key, ProtectedText::RememberedPassword, value);
    }
    static QByteArray fileBytes()
    {
        QFile f(SettingsStore::filePath(App));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }

    // Whether the system protects the secret: on Windows always; on Linux where the desktop's
    // secret store answers (this test runs once without one and once with a store of its own).
    static bool protectedAtRest()
    {
#ifdef Q_OS_WIN
        return true;
#else
        return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#endif
    }

    // What the store holds shows nothing of the password where the system protects it,
    // and is the password itself in the owner-only file elsewhere.
    static void expectKeptAtRest(const QString& password)
    {
        const QString raw = stored();
        if (protectedAtRest()) {
            EXPECT_FALSE(raw.contains(password)) << raw.toStdString();
            EXPECT_FALSE(raw.isEmpty());
            EXPECT_FALSE(fileBytes().contains(password.toUtf8()));
            return;
        }
#ifndef Q_OS_WIN
        EXPECT_EQ(raw, password);
        EXPECT_EQ(QFileInfo(SettingsStore::filePath(App)).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner
                                                                              | QFile::ReadUser | QFile::WriteUser),
                  QFile::Permissions());
#endif
    }

    QTemporaryDir m_dir;
};

TEST_F(ProtectedSetting, EveryPasswordComesBackAsTyped)
{
    const QString passwords[] = {
        QStringLiteral("tovan-demo"),
        QStringLiteral("비밀 번호 관리자"),
        QStringLiteral("  blanks at both ends  "),
        QStringLiteral("say \"hi\" and 'bye'"),
        QStringLiteral("a=b;c\\d[x]%APPDATA%"),
        QStringLiteral("dpapi:not-protected"),
        QString(200, QChar(u'가')),
    };
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        ASSERT_TRUE(save(password));
        EXPECT_EQ(read(), password);
        expectKeptAtRest(password);
        // Read twice: reading changes nothing of what it returns.
        EXPECT_EQ(read(), password);
    }
}

TEST_F(ProtectedSetting, ForgettingStoresNothingAndAbsentReadsAsTheDefault)
{
    EXPECT_EQ(read(QStringLiteral("box text")), QStringLiteral("box text"));
    EXPECT_EQ(stored(), Absent) << "reading an absent value writes nothing";
    ASSERT_TRUE(save(QStringLiteral("secret")));
    ASSERT_TRUE(save(QString()));
    EXPECT_EQ(stored(), QString());
    EXPECT_EQ(read(QStringLiteral("box text")), QString());
}

// A desk's remembered password from an earlier build, in clear text where that
// build kept it.
TEST_F(ProtectedSetting, EarlierClearPasswordCarriesOver)
{
    const QString password = QStringLiteral("예전 암호 'x'");
    ASSERT_TRUE(SaveSetting(App, Section, Key, password));
    const QByteArray before = fileBytes();

    EXPECT_EQ(read(), password);
    EXPECT_EQ(read(), password);
    if (protectedAtRest()) {
        // Replaced by the protected form as soon as it was read.
        expectKeptAtRest(password);
    } else {
        // Nothing to protect it with here: the file is left as it was.
        EXPECT_EQ(fileBytes(), before);
    }
}

} // namespace
