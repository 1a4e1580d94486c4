/*
 * Tests the platform wrappers for the session bus, per-user folders, sockets and the OS version
 * query, each against real process state or hand-built input. Several tests change process-wide
 * environment variables or static overrides, and each puts them back before it ends so later tests
 * see the original values. The socket tests all go through the one shared backend, so its start
 * and cleanup counts carry between calls within a test. The version tests inject a query source
 * through a fixture that clears it after every test.
 */
#include "os/OsVersion.h"
#include "os/ProgramFolder.h"
#include "os/SessionBus.h"
#include "os/Sockets.h"
#include "os/UserFolders.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QSysInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <optional>

namespace {

// A session that names its bus, or keeps it where the service manager puts it, keeps it; one
// without any is told that there is none, and then names none.
TEST(SessionBus, NoneIsStartedWhereTheSessionHasNone)
{
    // withBus gets an empty file named bus; its presence under XDG_RUNTIME_DIR is what the
    // service-manager case depends on, while withoutBus stays empty.
    QTemporaryDir withBus, withoutBus;
    QFile socket(withBus.filePath("bus"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    // after is the expected variable value once the call returns; an empty value means the
    // variable is still unset, since qgetenv returns empty for an absent variable.
    const struct
    {
        const char* name;
        const char* address; // nullptr: not set
        QString runtime;
        QByteArray after;
        bool named;
    } cases[] = {
        {"a named bus", "unix:path=/run/user/1000/bus", withoutBus.path(), "unix:path=/run/user/1000/bus",
         true},
        {"the service manager's bus", nullptr, withBus.path(), "", false},
        {"no bus at all", nullptr, withoutBus.path(), "disabled:", false},
        {"no runtime folder", nullptr, QString(), "disabled:", false},
        {"already told", "disabled:", withoutBus.path(), "disabled:", false},
    };
    // The loop rewrites real process variables, so their values are kept here and restored after
    // it.
    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.address)
            qputenv("DBUS_SESSION_BUS_ADDRESS", k.address);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // An empty runtime writes XDG_RUNTIME_DIR as an empty string, which is the
        // no-runtime-folder case.
        qputenv("XDG_RUNTIME_DIR", k.runtime.toLocal8Bit());
        SessionBus::noneWhereAbsent();
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), k.after);
        EXPECT_EQ(SessionBus::named(), k.named);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    // qputenv with an empty value leaves the variable set but empty, so an originally absent
    // address is unset again here.
    if (savedAddress.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The operator's own files stay beside the program, unless the package manager installed it; then
// each kind goes to the operator's XDG folder for it (an XDG variable counts only with an absolute
// path), made for the operator alone. A folder that cannot be made is still named, never fatal.
TEST(UserFolders, BesideTheProgramUnlessThePackageManagerInstalledIt)
{
    using UserFolders::Kind;
    QTemporaryDir program, home, xdg;
    ScopedVariables variables;
    const auto setVariables = [&](const char* config, const char* state, const char* data) {
        variables.set("HOME", home.path().toUtf8());
        variables.set("XDG_CONFIG_HOME", config ? std::optional<QByteArray>(config) : std::nullopt);
        variables.set("XDG_STATE_HOME", state ? std::optional<QByteArray>(state) : std::nullopt);
        variables.set("XDG_DATA_HOME", data ? std::optional<QByteArray>(data) : std::nullopt);
    };
    // Points the program folder at a temporary directory; it is cleared again at the end of the
    // test.
    ProgramFolder::setOverride(program.path());

    setVariables(nullptr, nullptr, nullptr);
    for (const Kind kind : {Kind::Config, Kind::State, Kind::Data})
        EXPECT_EQ(UserFolders::path(kind), program.path());
    // Only a file is the package's mark.
    ASSERT_TRUE(QDir(program.path()).mkdir("package-managed"));
    EXPECT_FALSE(UserFolders::packageManaged());
    EXPECT_EQ(UserFolders::path(Kind::Data), program.path());
    // A directory named package-managed does not count as the mark, and nothing may be created
    // under the home folder.
    EXPECT_TRUE(QDir(home.path()).isEmpty());
    ASSERT_TRUE(QDir(program.path()).rmdir("package-managed"));
    QFile mark(program.filePath("package-managed"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    ASSERT_TRUE(UserFolders::packageManaged());

    const QByteArray x = xdg.path().toUtf8();
    const QString h = home.path();
    const struct
    {
        const char* name;
        QByteArray config, state, data; // empty: not set
        QString expectConfig, expectState, expectData;
    } cases[] = {
        {"defaults under the home folder", "", "", "", h + "/.config/csadmin", h + "/.local/state/csadmin",
         h + "/.local/share/csadmin"},
        {"the XDG variables", x + "/c", x + "/s/", x + "/d", xdg.path() + "/c/csadmin", xdg.path() + "/s/csadmin",
         xdg.path() + "/d/csadmin"},
        {"relative paths are ignored", "c", "./s", "d/e", h + "/.config/csadmin", h + "/.local/state/csadmin",
         h + "/.local/share/csadmin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty table value becomes nullptr, so the variable is unset; in the first row all
        // three are unset and Config resolves to the home folder plus /.config/csadmin.
        const auto value = [](const QByteArray& v) { return v.isEmpty() ? nullptr : v.constData(); };
        setVariables(value(c.config), value(c.state), value(c.data));
        // In the second row XDG_STATE_HOME ends in a slash, yet the expected path has a single
        // slash before csadmin.
        const QString got[] = {UserFolders::path(Kind::Config), UserFolders::path(Kind::State),
                               UserFolders::path(Kind::Data)};
        const QString expected[] = {c.expectConfig, c.expectState, c.expectData};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i], expected[i]);
            EXPECT_TRUE(QFileInfo(got[i]).isDir()) << got[i].toStdString();
            // The User bits mirror the owner bits for the current user, so they are masked off and
            // what remains must be exactly owner read, write and execute, mode 0700.
            EXPECT_EQ(QFile::permissions(got[i]) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
                << got[i].toStdString();
        }
    }

    // A file where the state folder should be: the path is named, nothing is made.
    QFile inTheWay(xdg.filePath("file"));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    // XDG_STATE_HOME names a regular file, so csadmin cannot be made under it; the path is still
    // returned and the file is left untouched.
    setVariables(nullptr, (x + "/file").constData(), nullptr);
    EXPECT_EQ(UserFolders::path(Kind::State), xdg.path() + "/file/csadmin");
    EXPECT_TRUE(QFileInfo(xdg.filePath("file")).isFile());

    ProgramFolder::setOverride(QString());
}

TEST(Sockets, StartsWithTheRequestedVersionAndMatchesEachStartWithOneCleanup)
{
    Sockets::Backend& sockets = Sockets::backend();
    Sockets::StartupInfo info;
    // versionWord(1, 1) must give 0x0101, the version the startup reports back.
    ASSERT_EQ(sockets.startup(Sockets::versionWord(1, 1), info), 0);
    EXPECT_EQ(info.version, 0x0101);
    EXPECT_GE(info.maxSockets, 1);
    Sockets::StartupInfo again;
    ASSERT_EQ(sockets.startup(Sockets::versionWord(1, 1), again), 0);

    // Two startups need two cleanups; the third finds nothing started and reports NotInitialised,
    // both as its result and as the last error.
    EXPECT_EQ(sockets.cleanup(), 0);
    EXPECT_EQ(sockets.cleanup(), 0);
    EXPECT_EQ(sockets.cleanup(), Sockets::NotInitialised);
    EXPECT_EQ(sockets.lastError(), Sockets::NotInitialised);
}

TEST(Sockets, HostNameIsTheMachinesAndFailsWithItsErrorCodeInTooSmallABuffer)
{
    Sockets::Backend& sockets = Sockets::backend();
    char buffer[256] = {};
    ASSERT_EQ(sockets.hostName(buffer, sizeof buffer), 0);
    EXPECT_EQ(QString::fromLocal8Bit(buffer), QSysInfo::machineHostName());

    // One byte cannot hold any name plus its terminator, so the call fails with ENAMETOOLONG.
    char tiny[1] = {};
    EXPECT_EQ(sockets.hostName(tiny, sizeof tiny), -1);
    EXPECT_EQ(sockets.lastError(), ENAMETOOLONG);
}

TEST(Sockets, LookupGivesTheFirstIPv4AddressInNetworkOrder)
{
    Sockets::Backend& sockets = Sockets::backend();
    EXPECT_EQ(sockets.firstAddress("10.0.0.5"), QByteArray("\x0a\x00\x00\x05", 4));
    EXPECT_EQ(sockets.firstAddress("localhost"), QByteArray("\x7f\x00\x00\x01", 4));

    EXPECT_EQ(sockets.firstAddress("no-such-host.invalid"), std::nullopt);
    // An empty name finds no address.
    EXPECT_EQ(sockets.firstAddress(""), std::nullopt);
    // Cut short at the NUL this would look up "localhost", another host than the one asked for.
    EXPECT_EQ(sockets.firstAddress(QByteArray("localhost\0.example", 18)), std::nullopt);
}

TEST(Sockets, TheIPv4EntriesOfAnAnswerInOrder)
{
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    sockaddr_in first{};
    first.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.0.17", &first.sin_addr);
    sockaddr_in second{};
    second.sin_family = AF_INET;
    inet_pton(AF_INET, "10.0.0.5", &second.sin_addr);

    addrinfo e3{};
    e3.ai_family = AF_INET;
    e3.ai_addr = reinterpret_cast<sockaddr*>(&second);
    e3.ai_addrlen = sizeof second;
    addrinfo e2{};
    e2.ai_family = AF_INET;
    e2.ai_addr = reinterpret_cast<sockaddr*>(&first);
    e2.ai_addrlen = sizeof first;
    e2.ai_next = &e3;
    addrinfo e1{};
    e1.ai_family = AF_INET6;
    e1.ai_addr = reinterpret_cast<sockaddr*>(&v6);
    e1.ai_addrlen = sizeof v6;
    e1.ai_next = &e2;

    const QByteArray a17("\xc0\xa8\x00\x11", 4), a5("\x0a\x00\x00\x05", 4);
    // The IPv6 head entry is skipped and the IPv4 entries keep their list order.
    EXPECT_EQ(Sockets::ipv4Addresses(&e1), QList<QByteArray>({a17, a5}));
    EXPECT_EQ(Sockets::ipv4Addresses(&e3), QList<QByteArray>({a5}));
    // A null list yields an empty list rather than failing.
    EXPECT_EQ(Sockets::ipv4Addresses(nullptr), QList<QByteArray>());
}

// The machine's own side: the source address toward a host, and the interfaces.
TEST(Sockets, LocalAddressesOfThisMachine)
{
    Sockets::Backend& sockets = Sockets::backend();
    // The source address toward loopback is loopback itself; the port only completes the
    // destination.
    EXPECT_EQ(sockets.localAddressToward("127.0.0.1", 3306), QByteArray("\x7f\x00\x00\x01", 4));
    EXPECT_EQ(sockets.localAddressToward("no-such-host.invalid", 3306), std::nullopt);
    const QList<QByteArray> own = sockets.interfaceAddresses();
    EXPECT_TRUE(own.contains(QByteArray("\x7f\x00\x00\x01", 4)));
    // Every interface address is four bytes, so only IPv4 addresses are listed.
    for (const QByteArray& a : own)
        EXPECT_EQ(a.size(), 4);
}

class OsVersionQuery : public ::testing::Test
{
  protected:
    // Clears any injected query source so it cannot carry into the next test.
    void TearDown() override { OsVersion::setQuerySource({}); }
};

TEST_F(OsVersionQuery, FailsOnThisPlatform)
{
    OsVersion::Record record;
    // With no source injected, the query fails here.
    EXPECT_FALSE(OsVersion::query(record));
}

TEST_F(OsVersionQuery, AnswersASuppliedRecordOnlyToAnExtendedSizedOne)
{
    OsVersion::Record supplied;
    supplied.minorVersion = 1;
    supplied.buildNumber = 7601;
    supplied.platformId = OsVersion::WindowsNT;
    supplied.productType = OsVersion::Workstation;
    OsVersion::setQuerySource([supplied] { return supplied; });

    OsVersion::Record record;
    ASSERT_TRUE(OsVersion::query(record));
    EXPECT_EQ(record.buildNumber, 7601u);
    EXPECT_EQ(record.minorVersion, 1u);
    // A default record passes the size check and comes back carrying ExtendedRecordSize.
    EXPECT_EQ(record.size, OsVersion::ExtendedRecordSize);

    OsVersion::Record shortRecord;
    // A record whose size field is 148 is refused even though the source has a record to give.
    shortRecord.size = 148;
    EXPECT_FALSE(OsVersion::query(shortRecord));

    // A source that yields no record makes the query fail.
    OsVersion::setQuerySource([] { return std::optional<OsVersion::Record>(); });
    EXPECT_FALSE(OsVersion::query(record));
}

} // namespace
