// The Windows side of the platform seams, against the system's own services
// (under Wine in CI): profile files in the system code page, the settings key of
// GetSetting/SaveSetting, code page 949, the named mutex, the version resource,
// WinINet, Windows Sockets, the version record and the shell start.
#include "db/modMySQL_Func.h"
#include "os/AnsiCodec.h"
#include "update/HttpFetch.h"
#include "os/OsVersion.h"
#include "os/ProfileIni.h"
#include "os/ProgramFolder.h"
#include "os/ProgramStart.h"
#include "db/Recordset.h"
#include "os/Registry.h"
#include "os/SettingsStore.h"
#include "os/SingleInstance.h"
#include "os/Sockets.h"
#include "update/VersionBlock.h"
#include "update/modFile.h"

#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <gtest/gtest.h>

#include <windows.h>
// The profile functions of ProfileIni.h, not the system's macros of the same names.
#undef GetPrivateProfileString
#undef WritePrivateProfileString

namespace {

// Gives an empty array both for a missing file and for an empty one.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open ends only this helper; the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The helper program is expected next to the test executable. It is run with the verbs hold, args,
// send and broadcast.
QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/win_helper.exe");
}

// --- profile files -------------------------------------------------------------

TEST(WindowsProfile, DeskFilesStayInTheSystemCodePage)
{
    // The code page is checked first, because every byte comparison below assumes that the system
    // converts through code page 949.
    ASSERT_EQ(::GetACP(), 949u) << "the Windows tests run with the Korean code page (LANG=ko_KR.UTF-8 under Wine)";
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    // As the earlier program left it: code page 949, a user name in Korean, and a
    // line of bytes that are no characters of code page 949. (A lead byte without
    // its second byte is not kept: the system turns it into "?".)
    const QByteArray korean = AnsiCodec(AnsiCodec::Kind::Cp949).encode(QStringLiteral("관리자"));
    // These bytes must come through a rewrite of the file unchanged.
    const QByteArray foreign = "note=\x80\xff\r\n";
    writeBytes(ini, "[LPID]\r\n" + korean + "=17\r\n" + foreign);

    // The section is written as [LPID] and is looked up as "lpid", so section names are matched
    // without regard to case.
    EXPECT_EQ(GetPrivateProfileString("lpid", QStringLiteral("관리자"), "", 255, ini), "17");
    // Adds a new section; the next line replaces the existing value 17 with 18.
    ASSERT_TRUE(WritePrivateProfileString("LPID2", QStringLiteral("운영자"), QStringLiteral("값 21"), ini));
    ASSERT_TRUE(WritePrivateProfileString("LPID", QStringLiteral("관리자"), "18", ini));

    const QByteArray after = readBytes(ini);
    EXPECT_TRUE(after.contains(korean + "=18\r\n")) << after.toHex().constData();
    EXPECT_TRUE(after.contains(foreign)) << "bytes outside the code page were changed: " << after.toHex().constData();
    EXPECT_TRUE(after.contains(AnsiCodec(AnsiCodec::Kind::Cp949).encode(QStringLiteral("운영자=값 21"))));
    EXPECT_EQ(GetPrivateProfileString("LPID2", QStringLiteral("운영자"), "", 255, ini), QStringLiteral("값 21"));
}

// --- the settings key ---------------------------------------------------------

class WindowsSettings : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // An empty root makes the store use the classic key that appKey builds. The unique
        // application name keeps runs apart, and TearDown deletes its whole tree.
        SettingsStore::setRoot(QString());
        m_app = QStringLiteral("csadmin test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, appKey().c_str()); }

    std::wstring appKey() const
    {
        return (QStringLiteral("Software\\VB and VBA Program Settings\\") + m_app).toStdWString();
    }

    QString m_app;
};

TEST_F(WindowsSettings, ValuesLiveWhereTheClassicFunctionsKeepThem)
{
    const struct
    {
        const char* key;
        QString value;
    } cases[] = {
        {"blanks", QStringLiteral("  leading and trailing  ")},
        {"quotes", QStringLiteral("say \"hi\" and 'bye'")},
        {"empty", QString()},
        {"korean", QStringLiteral("비밀 번호")},
        {"separators", QStringLiteral("a=b;c\\d\r\ne")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(SaveSetting(m_app, "Config", c.key, c.value));
        EXPECT_EQ(GetSetting(m_app, "Config", c.key, "default"), c.value);
        // The value itself, read without the store.
        wchar_t buffer[256] = {};
        // RegGetValueW takes the size in bytes: 256 wide characters of 2 bytes each gives 512.
        DWORD size = sizeof buffer;
        const std::wstring section = appKey() + L"\\Config";
        // RRF_RT_REG_SZ accepts only a string value, so the value must have been stored as REG_SZ.
        ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, section.c_str(), QString::fromLatin1(c.key).toStdWString().c_str(),
                                 RRF_RT_REG_SZ, nullptr, buffer, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(QString::fromWCharArray(buffer), c.value);
    }
    // A missing value, or a missing section, returns the caller's default.
    EXPECT_EQ(GetSetting(m_app, "Config", "missing", "3"), "3");
    EXPECT_EQ(GetSetting(m_app, "Other", "blanks", "none"), "none");
}

TEST_F(WindowsSettings, ReadsWhatTheEarlierProgramStored)
{
    HKEY key = nullptr;
    const std::wstring section = appKey() + L"\\Config";
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, section.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    // Writes the value straight to the registry, not through the store. The size includes the
    // terminating null: 10 wide characters of 2 bytes each, 20 bytes.
    const std::wstring value = L"pass word";
    ::RegSetValueExW(key, L"passwd", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    EXPECT_EQ(GetSetting(m_app, "Config", "passwd"), "pass word");
    // Only the section and value names change case here; the stored text is returned as written.
    EXPECT_EQ(GetSetting(m_app, "config", "PASSWD"), "pass word") << "registry names ignore case";
}

// --- code page 949 --------------------------------------------------------------

TEST(WindowsCodec, AgreesWithTheSystemTables)
{
    const AnsiCodec cp949(AnsiCodec::Kind::Cp949);
    const QString text = QStringLiteral("홍길동 똠방각하 abc");
    const QByteArray bytes = cp949.encode(text);
    EXPECT_EQ(bytes.toHex(), "c8abb1e6b5bf208c63b9e6b0a2c7cf20616263");
    EXPECT_EQ(cp949.decode(bytes.constData(), bytes.size()), text);
    // 0xc8 begins the first character of the encoding above, but here it has no second byte; at
    // least one replacement character must come out.
    const QByteArray broken("\x80\x41\xc8", 3);
    EXPECT_TRUE(cp949.decode(broken.constData(), broken.size()).contains(QChar(0xFFFD)));
}

// --- single instance --------------------------------------------------------------

TEST(WindowsSingleInstance, AnotherProcessHoldingTheMutexCountsUntilItEnds)
{
    QTemporaryDir dir;
    // The lock file goes into a temporary folder. The probe is created first so that it can pass
    // its lock file path to the holder.
    SingleInstance::setLockFolder(dir.path());
    SingleInstance probe(QStringLiteral("csadmin.exe"));
    QProcess holder;
    holder.start(helperPath(), {QStringLiteral("hold"), probe.lockFilePath()});
    // Waits up to 20 seconds for the holder to report that it holds the lock.
    ASSERT_TRUE(holder.waitForReadyRead(20000)) << holder.errorString().toStdString();
    ASSERT_EQ(holder.readAll().trimmed(), "held");
    EXPECT_TRUE(probe.previousInstance());
    EXPECT_FALSE(probe.holdsLock());

    // The holder is killed without any chance to release the lock itself; a new instance must
    // still get the lock once the process has ended.
    holder.kill();
    holder.waitForFinished();
    SingleInstance after(QStringLiteral("csadmin.exe"));
    EXPECT_FALSE(after.previousInstance());
    EXPECT_TRUE(after.holdsLock());
    SingleInstance::setLockFolder(QString());
}

// --- version resource -------------------------------------------------------------

TEST(WindowsVersionResource, SystemReadsTheResourceTheBuildGaveTheProgram)
{
    const QString self = ProgramFolder::executablePath();
    // The system's reading of the resource must match the program's own parser byte for byte.
    const QByteArray bySystem = VersionBlock::read(self);
    ASSERT_FALSE(bySystem.isEmpty());
    EXPECT_EQ(bySystem.toHex(), VersionBlock::parse(self).toHex());
    EXPECT_EQ(modFile::GetFileVerNum(self, true, true), "3.07.42");
    // The second argument decides whether the last number is included: "3.07.42" with it, "3.07"
    // without.
    EXPECT_EQ(modFile::GetFileVerNum(self, false, true), "3.07");
    const QStringList entries = modFile::GetFileVer(self);
    EXPECT_TRUE(entries.contains(QStringLiteral("FileDescription: 윈도 \"검사\""))) << entries.join('|').toStdString();
}

// --- WinINet ----------------------------------------------------------------------

TEST(WindowsInternet, ReadsFromTheServerItselfEveryTimeWithinTheLimits)
{
    LoopbackHttpServer server;
    const QString versionPath = QStringLiteral("/download/자동업데이트_v1/AutoUpdateV1_lastver.txt");
    const QString versionUrl = server.address() + versionPath;
    server.put(versionPath, "37\r\nrest of the version file");
    // A limit of 20 returns the first 20 bytes: the four of "37\r\n" and the sixteen of "rest of
    // the vers".
    EXPECT_EQ(HttpFetch::fetchPrefix(versionUrl, 20, "csadmin"), QByteArray("37\r\nrest of the vers"));
    // A second read sees the new content: nothing comes from a cache.
    server.put(versionPath, "38");
    EXPECT_EQ(HttpFetch::fetchPrefix(versionUrl, 20, "csadmin"), QByteArray("38"));
    // The first request shows that the Korean path was sent percent-encoded.
    EXPECT_EQ(server.requests().first().target,
              "/download/%EC%9E%90%EB%8F%99%EC%97%85%EB%8D%B0%EC%9D%B4%ED%8A%B8_v1/AutoUpdateV1_lastver.txt");
    // An error status gives an empty result instead of the error page's body.
    EXPECT_FALSE(HttpFetch::fetchPrefix(server.address() + "/missing", 20, "csadmin"));

    QByteArray payload(300000, 'x');
    payload[0] = 'M';
    server.put("/AutoUpdateV1.exe", payload);
    const QString programUrl = server.address() + "/AutoUpdateV1.exe";
    qint64 lastReceived = -1;
    // The limit here is 1 << 20, which is 1048576 bytes, above the 300000-byte payload. The
    // callback checks the total on every call and returns true every time.
    const auto whole = HttpFetch::fetch(programUrl, 1 << 20, "csadmin", [&](qint64 received, qint64 total) {
        EXPECT_EQ(total, payload.size());
        lastReceived = received;
        return true;
    });
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, payload);
    EXPECT_EQ(lastReceived, payload.size());
    // Larger than allowed, or an error status: nothing.
    EXPECT_FALSE(HttpFetch::fetch(programUrl, payload.size() - 1, "csadmin"));
    EXPECT_FALSE(HttpFetch::fetch(server.address() + "/missing", 1 << 20, "csadmin"));
    // An ftp address is refused, even though the address is local.
    EXPECT_FALSE(HttpFetch::fetchPrefix(QStringLiteral("ftp://127.0.0.1/x"), 20, "csadmin"));
}

// --- Windows Sockets, version record, registry, program start -------------------

TEST(WindowsSystem, SocketsAndVersionRecordAreTheSystemsOwn)
{
    Sockets::Backend& sockets = Sockets::backend();
    Sockets::StartupInfo info;
    // Version 1.1 is asked for; the system then reports 1.1 as used and 2.2 as the highest it
    // supports.
    ASSERT_EQ(sockets.startup(Sockets::versionWord(1, 1), info), 0);
    EXPECT_EQ(info.version, Sockets::versionWord(1, 1));
    EXPECT_EQ(info.highVersion, Sockets::versionWord(2, 2));
    char name[256] = {};
    ASSERT_EQ(sockets.hostName(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
    const auto local = sockets.addresses("localhost");
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->contains(QByteArray("\x7f\x00\x00\x01", 4)));
    EXPECT_FALSE(sockets.addresses("no-such-host.invalid"));
    // The address toward the local server must be the same four bytes that the lookup of localhost
    // returned.
    EXPECT_EQ(sockets.localAddressToward("127.0.0.1", 3306), QByteArray("\x7f\x00\x00\x01", 4));
    EXPECT_EQ(sockets.cleanup(), 0);

    OsVersion::Record record;
    ASSERT_TRUE(OsVersion::query(record));
    EXPECT_EQ(record.platformId, OsVersion::WindowsNT);
    EXPECT_GE(record.majorVersion, 5u);
    EXPECT_NE(record.productType, 0);
}

TEST(WindowsSystem, DataAccessVersionComesFromTheRegistryWhenItIsThere)
{
    const wchar_t* key = L"Software\\Microsoft\\DataAccess";
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, L"Version");
    EXPECT_FALSE(Registry::machineString(QString::fromWCharArray(key), "Version"));
    EXPECT_EQ(modMySQL_Func::GetMDACVersion(), Recordset::Version());

    // 24 bytes is 12 wide characters: the 11 of "2.81.1117.0" and the terminating null. The value
    // is deleted again afterward.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"Version", REG_SZ, L"2.81.1117.0", 24), ERROR_SUCCESS);
    EXPECT_EQ(modMySQL_Func::GetMDACVersion(), "2.81.1117.0");
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, L"Version");
}

TEST(WindowsSystem, ShellStartPassesArgumentsIntactAndWaits)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    const QStringList arguments = {QStringLiteral("37;csadmin.exe"), QStringLiteral("with blank"),
                                   QStringLiteral("quote\"inside"), QStringLiteral("trailing\\"),
                                   QStringLiteral("한글")};
    // The helper writes each argument it receives on its own line, so an argument split or changed
    // by quoting shows up as a mismatch.
    ASSERT_TRUE(ProgramStart::runAndWait(helperPath(), QStringList{"args", out} + arguments, dir.path()));
    // Waited: the file is complete when the call returns.
    EXPECT_EQ(QString::fromUtf8(readBytes(out)), arguments.join('\n') + '\n');
    EXPECT_FALSE(ProgramStart::runAndWait(dir.filePath("missing.exe"), {}, dir.path()));

    // isRunning is asked about the helper's path; it must be true only while the holder process
    // lives.
    EXPECT_FALSE(ProgramStart::isRunning(helperPath()));
    QProcess holder;
    holder.start(helperPath(), {QStringLiteral("hold"), QStringLiteral("Local\\csadmin-running-test")});
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    EXPECT_TRUE(ProgramStart::isRunning(helperPath()));
    holder.kill();
    holder.waitForFinished();
    EXPECT_FALSE(ProgramStart::isRunning(helperPath()));
}

// While the program waits for a program it started (the updater at start-up), messages that
// another process sends to this thread's windows are answered: a hidden top-level window, as the
// sign-in dialog is then, gets the message sent to it and an installer's WM_SETTINGCHANGE broadcast,
// each while the sender still waits for its answer.
std::atomic<int> g_pings{0};
std::atomic<int> g_settingChanges{0};

// Counts the two kinds of message the helper sends. Everything else goes on to DefWindowProcW.
LRESULT CALLBACK answeringWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A name registered with RegisterWindowMessageW gives the same message number in every
    // process, so the helper can send it without sharing a header.
    if (message == ::RegisterWindowMessageW(L"csadmin-test-ping")) {
        ++g_pings;
        // The reply depends on wParam, so the case expecting "answered 4107" matches a wParam of
        // 7. The helper writes the reply it received to the file.
        return 4100 + static_cast<LRESULT>(wParam);
    }
    if (message == WM_SETTINGCHANGE)
        ++g_settingChanges;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowsSystem, WaitForAStartedProgramAnswersMessagesSentMeanwhile)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = answeringWindow;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"csadmin-test-answering";
    ASSERT_TRUE(::RegisterClassW(&windowClass));
    // The window is never shown, so it stays hidden, like the sign-in dialog during the wait.
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                          nullptr, nullptr, windowClass.hInstance, nullptr);
    // Under Wine without a display the prefix needs the null graphics driver (scripts/build-windows).
    ASSERT_TRUE(window) << "no window system";

    QTemporaryDir dir;
    const QString out = dir.filePath("answer.txt");
    const struct
    {
        QStringList arguments;
        QString written;
        // A reference to the counter that the window procedure raises for this case's message.
        const std::atomic<int>& seen;
    } cases[] = {
        {{"send", out, QString::number(reinterpret_cast<qintptr>(window))}, "answered 4107", g_pings},
        {{"broadcast", out}, "answered", g_settingChanges},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.first().toStdString());
        // The count is read before the run, because other windows or earlier cases may already
        // have raised it.
        const int before = c.seen;
        // The helper ends only once its message has been answered, or given up on.
        ASSERT_TRUE(ProgramStart::runAndWait(helperPath(), c.arguments, dir.path()));
        EXPECT_EQ(QString::fromLatin1(readBytes(out)), c.written);
        EXPECT_GE(c.seen - before, 1);
        // Removing the file makes the next case's content its own.
        QFile::remove(out);
    }
    ::DestroyWindow(window);
    ::UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

} // namespace
