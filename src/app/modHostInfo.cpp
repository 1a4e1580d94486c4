/*
 * Finds the local host's name and IPv4 address through the sockets backend and reports each
 * failure in a message box. Each public lookup starts the layer with SocketsInitialize, which
 * checks the socket count and the version the backend reports, and ends it with SocketsCleanup on
 * every path after a successful start. When the local name resolves to loopback addresses alone,
 * GetIPAddress passes them to ChooseLocalAddress with the route toward the server stored by
 * SetReferenceServer and the interface addresses.
 */
#include "modHostInfo.h"

#include "os/Sockets.h"
#include "forms/ErrorBox.h"

#include <QStringList>
#include <algorithm>
#include <new>

namespace modHostInfo {
namespace {

constexpr std::uint16_t VersionRequired = Sockets::versionWord(1, 1);
constexpr int MinSocketsRequired = 1;
constexpr int HostNameBufferSize = 256;

// The name up to its terminating NUL, or "" with lastError set.
bool readHostName(QString& name)
{
    char buffer[HostNameBufferSize] = {};
    if (Sockets::backend().hostName(buffer, HostNameBufferSize) != 0)
        return false;
    // The buffer starts zeroed, so a short name stops at its NUL; with no NUL at all, all 256
    // bytes are taken.
    const char* end = std::find(buffer, buffer + HostNameBufferSize, '\0');
    name = QString::fromLocal8Bit(buffer, end - buffer);
    return true;
}

QString dottedAddress(const QByteArray& bytes)
{
    QStringList parts;
    for (const char byte : bytes)
        parts << QString::number(static_cast<unsigned char>(byte));
    return parts.join(QLatin1Char('.'));
}

struct ReferenceServer
{
    QString host;
    std::uint16_t port = 0;
};

ReferenceServer& referenceServer()
{
    // Until SetReferenceServer is called the host is empty, and GetIPAddress then asks for no
    // route.
    static ReferenceServer server;
    return server;
}

} // namespace

void SetReferenceServer(const QString& host, std::uint16_t port)
{
    referenceServer() = {host, port};
}

QByteArray ChooseLocalAddress(const QList<QByteArray>& resolved, const std::optional<QByteArray>& route,
                              const QList<QByteArray>& interfaces)
{
    if (resolved.isEmpty())
        return QByteArray();
    const auto outside = [](const QByteArray& a) { return !Sockets::isLoopback(a); };
    // One address that is not loopback is enough for the first resolved address to stand, whatever
    // it is.
    if (std::any_of(resolved.begin(), resolved.end(), outside))
        return resolved.first();
    if (route && outside(*route))
        return *route;
    const auto own = std::find_if(interfaces.begin(), interfaces.end(), outside);
    // With no outside route and no outside interface, the first resolved address, a loopback one,
    // is kept.
    return own != interfaces.end() ? *own : resolved.first();
}

std::uint8_t LoByte(std::uint16_t value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint8_t HiByte(std::uint16_t value)
{
    return static_cast<std::uint8_t>(value >> 8);
}

bool SocketsInitialize()
{
    Sockets::StartupInfo info;
    if (Sockets::backend().startup(VersionRequired, info) != 0) {
        ShowPlainBox(QStringLiteral("The 32-bit Windows Socket is not responding."));
        return false;
    }
    // From here on the layer is started: a refusal must still shut it down,
    // or every later start-up would be counted against it.
    if (info.maxSockets < MinSocketsRequired) {
        ShowPlainBox(QStringLiteral("This application requires a minimum of %1 supported sockets.")
                         .arg(MinSocketsRequired));
        SocketsCleanup();
        return false;
    }
    // The low byte is read as the major version and the high byte as the minor, so 0x0201 gives
    // 1.2 and passes the check.
    const int major = LoByte(info.version);
    const int minor = HiByte(info.version);
    if (major < 1 || (major == 1 && minor < 1)) {
        ShowPlainBox(QStringLiteral("Sockets version %1.%2 is not supported by 32-bit Windows Sockets.")
                         .arg(major)
                         .arg(minor));
        SocketsCleanup();
        return false;
    }
    return true;
}

void SocketsCleanup()
{
    if (Sockets::backend().cleanup() != 0)
        ShowPlainBox(QStringLiteral("Socket error occurred in Cleanup."));
}

QString GetIPHostName()
{
    bool started = false;
    try {
        // A failed start returns before started is set, so the handler below never shuts down a
        // layer that never started.
        if (!SocketsInitialize())
            return QString();
        started = true;
        QString name;
        if (!readHostName(name)) {
            ShowPlainBox(QStringLiteral(
                             "Windows Sockets error %1 has occurred.  Unable to successfully get Host Name.")
                             .arg(Sockets::backend().lastError()));
            SocketsCleanup();
            return QString();
        }
        SocketsCleanup();
        return name;
    } catch (const std::bad_alloc&) {
        ReportProcError(7, QStringLiteral("Out of memory"), QStringLiteral("GetIPHostName"),
                        QStringLiteral("modHostInfo"));
        if (started)
            SocketsCleanup();
        return QString();
    }
}

QString GetIPAddress(const QString& hostName)
{
    if (!SocketsInitialize())
        return QString();
    QString name = hostName;
    // The local name is read only when no host name was passed; its addresses then decide which
    // branch runs.
    if (name.isEmpty() && !readHostName(name)) {
        ShowPlainBox(
            QStringLiteral("Windows Sockets error %1 has occurred. Unable to successfully get Host Name.")
                .arg(Sockets::backend().lastError()));
        SocketsCleanup();
        return QString();
    }
    QString result;
    Sockets::Backend& sockets = Sockets::backend();
    const std::optional<QList<QByteArray>> addresses = sockets.addresses(name.toLocal8Bit());
    if (!addresses) {
        ShowPlainBox(
            QStringLiteral("Windows Sockets are not responding. Unable to successfully get Host Name."));
    } else if (!hostName.isEmpty() ||
               !std::all_of(addresses->begin(), addresses->end(), Sockets::isLoopback)) {
        result = dottedAddress(addresses->first());
    } else {
        // The local name tells nothing of the desk; its route to the server and its interfaces do.
        const ReferenceServer& server = referenceServer();
        std::optional<QByteArray> route;
        // With no reference server the route stays empty and the choice rests on the interfaces.
        if (!server.host.isEmpty())
            route = sockets.localAddressToward(server.host.toLocal8Bit(), server.port);
        result = dottedAddress(ChooseLocalAddress(*addresses, route, sockets.interfaceAddresses()));
    }
    // Every path past a successful start reaches this one shutdown, including the branch that
    // showed a box.
    SocketsCleanup();
    return result;
}

} // namespace modHostInfo
