/*
 * Holds the parts of the sockets layer that both systems share. A host name is looked up as IPv4
 * only, its answer is turned into four-byte addresses in network order, and Backend::firstAddress
 * takes the first of them, which routeSourceAddress can then use to find this machine's source
 * address. The backend in use is a plain pointer, not owned, read anew by backend() on every call.
 */
#include "Sockets.h"

#include "SocketsSystem.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace Sockets {
namespace {

Backend* g_backend = nullptr;

} // namespace

std::optional<QList<QByteArray>> lookupIpv4(const QByteArray& host)
{
    // A name with an embedded NUL would be looked up cut short, as another host.
    if (host.isEmpty() || host.contains('\0'))
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
    addrinfo* list = nullptr;
    // A failed lookup and a success with no list both come back as nothing.
    if (::getaddrinfo(host.constData(), nullptr, &hints, &list) != 0 || list == nullptr)
        return std::nullopt;
    const QList<QByteArray> result = ipv4Addresses(list);
    ::freeaddrinfo(list);
    // An answer with no usable IPv4 entry is told as nothing rather than as an empty list, so
    // callers meet only one case for an unknown host.
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QByteArray> routeSourceAddress(const QByteArray& peer, std::uint16_t port)
{
#ifdef _WIN32
    using Handle = SOCKET;
    using Length = int;
    const auto closeHandle = [](Handle s) { ::closesocket(s); };
    const Handle invalid = INVALID_SOCKET;
#else
    using Handle = int;
    using Length = socklen_t;
    const auto closeHandle = [](Handle s) { ::close(s); };
    const Handle invalid = -1;
#endif
    // Only a four-byte address fits sin_addr; any other size is refused before a socket is made.
    if (peer.size() != 4)
        return std::nullopt;
    const Handle s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == invalid)
        return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr.s_addr, peer.constData(), sizeof to.sin_addr.s_addr);
    sockaddr_in from{};
    Length size = sizeof from;
    std::optional<QByteArray> result;
    // Connecting a datagram socket only fixes the route, so getsockname then reports the source
    // address the system chose; an unreachable network makes connect fail and leaves the result
    // empty.
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&from), &size) == 0)
        result = QByteArray(reinterpret_cast<const char*>(&from.sin_addr.s_addr), sizeof from.sin_addr.s_addr);
    // The socket is closed on every path once it was made, whether an address was found or not.
    closeHandle(s);
    return result;
}

QList<QByteArray> ipv4Addresses(const addrinfo* list)
{
    QList<QByteArray> result;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        // Entries of another family, or too short to hold a sockaddr_in, are skipped rather than
        // read past their end.
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr ||
            entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        result << QByteArray(reinterpret_cast<const char*>(&in->sin_addr.s_addr), sizeof in->sin_addr.s_addr);
    }
    return result;
}

std::optional<QByteArray> Backend::firstAddress(const QByteArray& host)
{
    const std::optional<QList<QByteArray>> all = addresses(host);
    // No answer and an empty list both give nothing.
    if (!all || all->isEmpty())
        return std::nullopt;
    return all->first();
}

bool isLoopback(const QByteArray& address)
{
    return address.size() == 4 && static_cast<unsigned char>(address[0]) == 127;
}

Backend& backend()
{
    // Read on every call, so a backend installed or removed later takes effect at once.
    return g_backend ? *g_backend : systemBackend();
}

void setBackend(Backend* backend)
{
    g_backend = backend;
}

} // namespace Sockets
