/*
 * Tests the host name and address functions of modHostInfo against a fake sockets backend that
 * each test installs, with a recording dialog stub in place of message boxes. The fixture's
 * teardown checks that every start-up got its clean-up and that every box has the application
 * title, an OK button and no icon. Address tests cover dotted-decimal output and how the local
 * address is chosen when the host name resolves only to loopback. Parameterised failure cases set
 * one fault on the fake, call one function and expect one exact message and an empty result, or
 * the result itself when only the clean-up fails.
 */
#include "app/modHostInfo.h"

#include "RecordingDialogs.h"
#include "os/Sockets.h"
#include "util/AppTitle.h"

#include <QMap>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <new>

using namespace modHostInfo;

namespace {

// A sockets layer whose every answer the test decides; it keeps count of
// start-ups still waiting for their clean-up.
class FakeSockets : public Sockets::Backend
{
  public:
    // Registers itself as the backend on construction and unregisters on destruction, so no call
    // outlives the fixture's instance.
    FakeSockets() { Sockets::setBackend(this); }
    ~FakeSockets() override { Sockets::setBackend(nullptr); }

    // The version is recorded even when start-up fails. A failure returns before open is counted,
    // so it needs no clean-up.
    int startup(std::uint16_t requested, Sockets::StartupInfo& info) override
    {
        requestedVersion = requested;
        if (startError != 0)
            return startError;
        ++open;
        info = reported;
        return 0;
    }
    int cleanup() override
    {
        // Decremented even when an error is returned, so a failing clean-up still counts as done
        // in the teardown check.
        --open;
        return cleanupError;
    }
    int hostName(char* buffer, int size) override
    {
        // Runs first so that a case can throw from inside the call.
        if (onHostName)
            onHostName();
        if (hostNameError != 0) {
            error = hostNameError;
            return -1;
        }
        // Copies the name's bytes plus one terminator, up to size. With the default name, the
        // buffer gets the name, a NUL and then the stale text, so a caller must stop at the first
        // NUL.
        std::memcpy(buffer, name.constData(), std::min<int>(size, name.size() + 1));
        return 0;
    }
    int lastError() override { return error; }
    std::optional<QList<QByteArray>> addresses(const QByteArray& host) override
    {
        // Every lookup is logged, so tests can count them; an unknown host gives nullopt, which is
        // how a failed lookup is made.
        lookups << host;
        if (!hosts.contains(host))
            return std::nullopt;
        return hosts.value(host);
    }
    std::optional<QByteArray> localAddressToward(const QByteArray& host, std::uint16_t port) override
    {
        routeAsked << host + ":" + QByteArray::number(port);
        return route;
    }
    QList<QByteArray> interfaceAddresses() override { return interfaces; }

    int startError = 0;
    // Start-up report with version 1.1 by default; the version and noSockets helpers overwrite
    // single fields.
    Sockets::StartupInfo reported{Sockets::versionWord(1, 1), Sockets::versionWord(2, 2), 32767};
    int cleanupError = 0;
    // The explicit length keeps the bytes after the embedded NUL.
    QByteArray name = QByteArray("desk-07\0stale", 13);
    int hostNameError = 0;
    std::function<void()> onHostName;
    // The local name resolves to the bytes the tests expect as 10.0.0.5.
    QMap<QByteArray, QList<QByteArray>> hosts{{"desk-07", {QByteArray("\x0a\x00\x00\x05", 4)}}};
    std::optional<QByteArray> route;
    QList<QByteArray> interfaces;
    QList<QByteArray> routeAsked;

    std::uint16_t requestedVersion = 0;
    int open = 0;
    int error = 0;
    QList<QByteArray> lookups;
};

class HostInfo : public ::testing::Test
{
  protected:
    // Captions are checked against this title in TearDown, which then clears it so the global does
    // not carry over into other tests.
    void SetUp() override { AppTitle = QStringLiteral("C/S 관리자"); }
    void TearDown() override
    {
        EXPECT_EQ(sockets.open, 0) << "a start-up without its clean-up";
        for (const auto& box : dialogs.boxes()) {
            EXPECT_EQ(box.caption, AppTitle);
            EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
            EXPECT_EQ(box.icon, Dialogs::Icon::None);
        }
        AppTitle.clear();
    }

    FakeSockets sockets;
    RecordingDialogs dialogs;
};

TEST_F(HostInfo, HostNameIsTheNameUpToItsNulAndEachCallStartsAndStopsTheSockets)
{
    EXPECT_EQ(GetIPHostName(), "desk-07");
    // 0x0101 is the word for version 1.1, as LoByte and HiByte show at the end of the file.
    EXPECT_EQ(sockets.requestedVersion, 0x0101);
    // Back to zero after each call, so every call starts and stops the sockets itself.
    EXPECT_EQ(sockets.open, 0);
    EXPECT_EQ(GetIPHostName(), "desk-07");
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(HostInfo, AddressIsDottedDecimalWithoutPadding)
{
    const struct
    {
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {QByteArray("\x0a\x00\x00\x05", 4), "10.0.0.5"},
        {QByteArray("\xc0\xa8\x00\x01", 4), "192.168.0.1"},
        {QByteArray("\xff\xff\xff\xff", 4), "255.255.255.255"},
        {QByteArray("\x00\x00\x00\x00", 4), "0.0.0.0"},
        {QByteArray("\x7f\x00\x01\x64", 4), "127.0.1.100"},
    };
    for (const auto& c : cases) {
        sockets.hosts["server"] = {c.bytes};
        EXPECT_EQ(GetIPAddress("server"), c.text);
    }
    // One lookup per call: nothing is cached between cases.
    EXPECT_EQ(sockets.lookups.size(), std::size(cases));
    EXPECT_EQ(dialogs.count(), 0);
}

// A desk whose name resolves to loopback only still logs the address others know it by.
TEST_F(HostInfo, LocalAddressOfADeskWhoseNameIsLoopbackOnly)
{
    const QByteArray lo("\x7f\x00\x00\x01", 4), debianLo("\x7f\x00\x01\x01", 4), lan("\xc0\xa8\x01\x07", 4),
        vpn("\x0a\x08\x00\x02", 4);
    const struct
    {
        const char* name;
        QList<QByteArray> resolved;
        std::optional<QByteArray> route;
        QList<QByteArray> interfaces;
        const char* expected;
    } cases[] = {
        {"name resolves outside: its first address", {lan, lo}, vpn, {lo, vpn}, "192.168.1.7"},
        {"a loopback name first, an outside one later: the first",
         {debianLo, lan},
         vpn,
         {lo, lan},
         "127.0.1.1"},
        {"Debian's 127.0.1.1: the route to the server", {debianLo}, vpn, {lo, lan, vpn}, "10.8.0.2"},
        {"server on this machine: the first outside interface",
         {debianLo},
         lo,
         {lo, lan, vpn},
         "192.168.1.7"},
        {"no route: the first outside interface", {debianLo}, std::nullopt, {lo, vpn}, "10.8.0.2"},
        {"loopback-only machine: the name's own address", {lo}, lo, {lo}, "127.0.0.1"},
    };
    // The route is asked toward this host and port; it is reset at the end so later tests do not
    // inherit it.
    SetReferenceServer("db.example", 3306);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sockets.hosts["desk-07"] = c.resolved;
        sockets.route = c.route;
        sockets.interfaces = c.interfaces;
        EXPECT_EQ(GetIPAddress(""), c.expected);
    }
    // The route is asked only when the name gives nothing better, and toward the reference server.
    EXPECT_EQ(sockets.routeAsked, QList<QByteArray>(4, "db.example:3306"));
    SetReferenceServer(QString(), 0);
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(HostInfo, AnEmptyNameLooksUpTheLocalHostTwiceAlike)
{
    // An empty name means the local host: its name is looked up, then resolved, the same way on
    // each call.
    EXPECT_EQ(GetIPAddress(""), "10.0.0.5");
    EXPECT_EQ(GetIPAddress(""), "10.0.0.5");
    EXPECT_EQ(sockets.lookups, QList<QByteArray>({"desk-07", "desk-07"}));
    EXPECT_EQ(dialogs.count(), 0);
}

enum class Call { HostName, LocalAddress, NamedAddress };

struct FailureCase
{
    const char* name;
    std::function<void(FakeSockets&)> arrange;
    Call call;
    QString message;
    // Empty by default; only the clean-up cases expect the value that was still produced.
    QString result = QString();
};

class HostInfoFailure : public HostInfo, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(HostInfoFailure, ShowsItsMessageAndGivesEmptyText)
{
    const FailureCase& c = GetParam();
    c.arrange(sockets);
    // Exactly one box is expected; texts() must hold just that one message.
    dialogs.expect();
    QString result;
    switch (c.call) {
    case Call::HostName:
        result = GetIPHostName();
        break;
    case Call::LocalAddress:
        result = GetIPAddress("");
        break;
    case Call::NamedAddress:
        result = GetIPAddress("nowhere");
        break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialogs.texts(), QStringList{c.message});
}

const QString NotResponding = QStringLiteral("The 32-bit Windows Socket is not responding.");
const QString TooFewSockets = QStringLiteral("This application requires a minimum of 1 supported sockets.");
const QString LookupFailed =
    QStringLiteral("Windows Sockets are not responding. Unable to successfully get Host Name.");

void startFails(FakeSockets& s)
{
    s.startError = 10091;
}
void noSockets(FakeSockets& s)
{
    s.reported.maxSockets = 0;
}
void version(FakeSockets& s, int major, int minor)
{
    s.reported.version = Sockets::versionWord(major, minor);
}

// The generator turns each case's name into the test's suffix, so names must be unique and valid
// identifiers. The blank cases differ only in the spaces after "occurred.", two through
// GetIPHostName and one through GetIPAddress. For a thrown bad_alloc, the message names the
// procedure and the module, and TearDown still requires the sockets to be cleaned up.
INSTANTIATE_TEST_SUITE_P(
    Messages, HostInfoFailure,
    ::testing::Values(
        FailureCase{"StartFailsForTheName", startFails, Call::HostName, NotResponding},
        FailureCase{"StartFailsForTheAddress", startFails, Call::NamedAddress, NotResponding},
        FailureCase{"NoSocketsForTheName", noSockets, Call::HostName, TooFewSockets},
        FailureCase{"NoSocketsForTheAddress", noSockets, Call::LocalAddress, TooFewSockets},
        FailureCase{"Version1_0", [](FakeSockets& s) { version(s, 1, 0); }, Call::HostName,
                    "Sockets version 1.0 is not supported by 32-bit Windows Sockets."},
        FailureCase{"Version0_9", [](FakeSockets& s) { version(s, 0, 9); }, Call::NamedAddress,
                    "Sockets version 0.9 is not supported by 32-bit Windows Sockets."},
        FailureCase{"HostNameWithTwoBlanks", [](FakeSockets& s) { s.hostNameError = 10093; }, Call::HostName,
                    "Windows Sockets error 10093 has occurred.  Unable to successfully get Host Name."},
        FailureCase{"LocalAddressWithOneBlank", [](FakeSockets& s) { s.hostNameError = 10050; },
                    Call::LocalAddress,
                    "Windows Sockets error 10050 has occurred. Unable to successfully get Host Name."},
        FailureCase{"NamedHostUnresolved", [](FakeSockets&) {}, Call::NamedAddress, LookupFailed},
        FailureCase{"LocalHostUnresolved", [](FakeSockets& s) { s.hosts.clear(); }, Call::LocalAddress,
                    LookupFailed},
        FailureCase{"CleanupFailsAfterTheName", [](FakeSockets& s) { s.cleanupError = 10093; },
                    Call::HostName, "Socket error occurred in Cleanup.", "desk-07"},
        FailureCase{"CleanupFailsAfterTheAddress", [](FakeSockets& s) { s.cleanupError = 10093; },
                    Call::LocalAddress, "Socket error occurred in Cleanup.", "10.0.0.5"},
        FailureCase{"OutOfMemory", [](FakeSockets& s) { s.onHostName = [] { throw std::bad_alloc(); }; },
                    Call::HostName,
                    "Error 7 (Out of memory) in procedure GetIPHostName of Module modHostInfo"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(HostInfo, NewerSocketVersionsAreAccepted)
{
    // 1.1 through 2.2 are accepted, while 1.0 and 0.9 fail in the cases above; each start-up is
    // paired with a clean-up to keep open at zero.
    for (const auto& [major, minor] : {std::pair{1, 1}, {1, 2}, {2, 0}, {2, 2}}) {
        version(sockets, major, minor);
        EXPECT_TRUE(SocketsInitialize()) << major << "." << minor;
        SocketsCleanup();
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST(HostInfoBytes, LowAndHighByteOfAWord)
{
    EXPECT_EQ(LoByte(0x0101), 1);
    EXPECT_EQ(HiByte(0x0101), 1);
    // 0xABCD splits into a low byte of 0xCD and a high byte of 0xAB.
    EXPECT_EQ(LoByte(0xABCD), 0xCD);
    EXPECT_EQ(HiByte(0xABCD), 0xAB);
}

} // namespace
