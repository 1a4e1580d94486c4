/*
 * Picks the sockets backend: one installed with setBackend, or else the system's own. Also pulls
 * the IPv4 addresses out of a resolver result list, each as its four address bytes in network
 * order, and recognises loopback addresses by their first byte.
 */
#include "Sockets.h"

#include "SocketsSystem.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#endif

namespace Sockets {
namespace {

Backend* g_backend = nullptr;

} // namespace

QList<QByteArray> ipv4Addresses(const addrinfo* list)
{
    QList<QByteArray> result;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        // Entries of another family, or too short for an IPv4 address, are skipped, so an
        // IPv6-only result gives an empty list.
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
    // A failed lookup and an empty result both give no address.
    if (!all || all->isEmpty())
        return std::nullopt;
    return all->first();
}

bool isLoopback(const QByteArray& address)
{
    // Any 127.x.x.x address counts; an address that is not four bytes long, such as IPv6, never
    // does.
    return address.size() == 4 && static_cast<unsigned char>(address[0]) == 127;
}

Backend& backend()
{
    // The installed backend is not owned and must outlive its use; nullptr returns to the system
    // backend.
    return g_backend ? *g_backend : systemBackend();
}

void setBackend(Backend* backend)
{
    g_backend = backend;
}

} // namespace Sockets
