// The remembered password against the system's own data protection: the
// stored value is a CryptProtectData blob bound to its purpose, and a value
// that cannot be unprotected reads as no password and is left alone.
#include "os/ProtectedText.h"
#include "os/SettingsStore.h"

#include <QUuid>
#include <gtest/gtest.h>

#include <windows.h>

#include <dpapi.h>

#include <optional>

namespace {

const QString App = QStringLiteral("온결 업무관리");
const QString Section = QStringLiteral("Config");
const QString Key = QStringLiteral("passwd");
const QString Prefix = QStringLiteral("dpapi:");

// The system's own reading of a blob, with entropy or none.
std::optional<QByteArray> systemUnprotect(const QByteArray& blob, const QByteArray* entropy)
{
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.constData()))};
    DATA_BLOB extra{};
    if (entropy)
        extra = {static_cast<DWORD>(entropy->size()), reinterpret_cast<BYTE*>(const_cast<char*>(entropy->constData()))};
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, entropy ? &extra : nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out))
        return std::nullopt;
    QByteArray bytes(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    ::LocalFree(out.pbData);
    return bytes;
}

QByteArray blobOf(const QString& stored)
{
    return QByteArray::fromBase64(stored.mid(Prefix.size()).toLatin1());
}

QString storedFrom(const QByteArray& blob)
{
    return Prefix + QString::fromLatin1(blob.toBase64());
}

class ProtectedPassword : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStore::setRoot(QStringLiteral("Software\\csadmin tests\\")
                               + QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    void TearDown() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, SettingsStore::root().toStdWString().c_str());
        SettingsStore::setRoot(QString());
    }
    static QString stored() { return GetSetting(App, Section, Key, QStringLiteral("<absent>")); }
    static QString read()
    {
        return GetProtectedSetting(App, Section, Key, ProtectedText::RememberedPassword,
                                   QStringLiteral("<default>"));
    }
};

TEST_F(ProtectedPassword, StoredValueIsTheSystemsBlobForThisPurpose)
{
    const QString password = QStringLiteral("비밀 \"번호\" 'x' ");
    ASSERT_TRUE(SaveProtectedSetting(App, Section, Key, ProtectedText::RememberedPassword, password));
    const QString raw = stored();
    ASSERT_TRUE(raw.startsWith(Prefix)) << raw.toStdString();

    const QByteArray blob = blobOf(raw);
    EXPECT_FALSE(blob.contains(password.toUtf8()));
    EXPECT_EQ(systemUnprotect(blob, &ProtectedText::RememberedPassword), password.toUtf8());
    EXPECT_EQ(systemUnprotect(blob, nullptr), std::nullopt) << "the purpose is part of the protection";
}

// Values an earlier build, another program of the same user or a damaged
// registry could leave: none is readable, none reads as anything but no
// password, and none is overwritten by reading it.
TEST_F(ProtectedPassword, UnreadableValuesReadAsNoPassword)
{
    const QString good = ProtectedText::protect(QStringLiteral("tovan-demo"), ProtectedText::RememberedPassword);
    ASSERT_TRUE(good.startsWith(Prefix));
    QByteArray lastFlipped = blobOf(good);
    lastFlipped[lastFlipped.size() - 1] = static_cast<char>(lastFlipped[lastFlipped.size() - 1] ^ 0x01);

    const struct
    {
        const char* what;
        QString value;
    } cases[] = {
        {"protected for another purpose",
         ProtectedText::protect(QStringLiteral("tovan-demo"), QByteArrayLiteral("another program"))},
        {"the last byte changed", storedFrom(lastFlipped)},
        {"the blob cut short", storedFrom(blobOf(good).left(blobOf(good).size() / 2))},
        {"not base64", Prefix + QStringLiteral("*** not base64 ***")},
        {"the marker alone", Prefix},
        {"a clear password that starts like a protected one", QStringLiteral("dpapi:hunter2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveSetting(App, Section, Key, c.value));
        EXPECT_EQ(read(), QString());
        EXPECT_EQ(stored(), c.value);
    }
}

// Whichever byte of the blob is damaged, the value reads as the password or as
// no password, never as other text. (Windows checks every byte; Wine leaves
// some header fields unchecked, which then change nothing of the text.)
TEST_F(ProtectedPassword, DamagedBlobNeverReadsAsOtherText)
{
    const QString password = QStringLiteral("관리자 암호 1");
    const QByteArray blob = blobOf(ProtectedText::protect(password, ProtectedText::RememberedPassword));
    ASSERT_FALSE(blob.isEmpty());
    int refused = 0;
    for (qsizetype i = 0; i < blob.size(); ++i) {
        QByteArray damaged = blob;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
        const QString clear = ProtectedText::unprotect(storedFrom(damaged), ProtectedText::RememberedPassword);
        EXPECT_TRUE(clear.isEmpty() || clear == password) << "byte " << i << ": " << clear.toStdString();
        refused += clear.isEmpty() ? 1 : 0;
    }
    EXPECT_GT(refused, 0);
}

} // namespace
