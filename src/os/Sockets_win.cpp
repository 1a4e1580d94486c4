/*
 * Provides the system backend on Windows on top of Windows Sockets. startup and cleanup pass
 * straight to WSAStartup and WSACleanup for the program. Lookups and route queries instead wrap
 * their calls in an OwnStartup, so they work whether or not the program has started sockets, and
 * they leave its start count as they found it. Interface addresses come from GetAdaptersAddresses,
 * with the buffer grown and the call tried again when the system asks for more room.
 */
#include "SocketsSystem.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>
#include <vector>

// Windows Sockets itself: the start-up and clean-up the program asks for are
// the real ones; the helpers below keep a start-up of their own for their calls.

namespace Sockets {
namespace {

class OwnStartup
{
  public:
    OwnStartup()
    {
        WSADATA data{};
        // Asks for version 2.2; only a start-up that succeeded is matched by a clean-up in the
        // destructor, since each successful WSAStartup needs exactly one WSACleanup.
        m_ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~OwnStartup()
    {
        if (m_ok)
            ::WSACleanup();
    }
    OwnStartup(const OwnStartup&) = delete;
    OwnStartup& operator=(const OwnStartup&) = delete;
    bool ok() const { return m_ok; }

  private:
    bool m_ok = false;
};

class WindowsSockets final : public Backend
{
  public:
    int startup(std::uint16_t requested, StartupInfo& info) override
    {
        WSADATA data{};
        // A failure returns WSAStartup's own code and leaves info as it was.
        const int rc = ::WSAStartup(requested, &data);
        if (rc != 0)
            return rc;
        // The version the library chose, which may be lower than the one requested.
        info.version = data.wVersion;
        info.highVersion = data.wHighVersion;
        // Since version 2 the field is kept for compatibility only; 0 then.
        info.maxSockets = data.iMaxSockets;
        return 0;
    }

    int cleanup() override
    {
        // WSACleanup tells a failure only as SOCKET_ERROR, so the code returned is read from
        // WSAGetLastError; a cleanup without a start-up fails this way.
        if (::WSACleanup() != 0)
            return ::WSAGetLastError();
        return 0;
    }

    int hostName(char* buffer, int size) override
    {
        if (buffer == nullptr || size <= 0) {
            ::WSASetLastError(WSAEFAULT);
            return -1;
        }
        // The error of a failure stays in WSAGetLastError, where lastError() reads it.
        return ::gethostname(buffer, size) == 0 ? 0 : -1;
    }

    int lastError() override { return ::WSAGetLastError(); }

    std::optional<QList<QByteArray>> addresses(const QByteArray& host) override
    {
        OwnStartup sockets;
        if (!sockets.ok())
            return std::nullopt;
        return lookupIpv4(host);
    }

    std::optional<QByteArray> localAddressToward(const QByteArray& host, std::uint16_t port) override
    {
        // The lookup runs before this function's own start-up, as addresses() makes one for
        // itself.
        const std::optional<QByteArray> peer = firstAddress(host);
        if (!peer)
            return std::nullopt;
        // Held until routeSourceAddress returns, since its socket needs Windows Sockets started.
        OwnStartup sockets;
        if (!sockets.ok())
            return std::nullopt;
        return routeSourceAddress(*peer, port);
    }

    QList<QByteArray> interfaceAddresses() override
    {
        QList<QByteArray> result;
        // Starts at 16 KiB; on ERROR_BUFFER_OVERFLOW the call writes the size it needs into size,
        // and the loop grows the buffer and asks again, three tries in all, since adapters may be
        // added between calls.
        ULONG size = 16 * 1024;
        std::vector<unsigned char> buffer;
        ULONG rc = ERROR_BUFFER_OVERFLOW;
        for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
            buffer.resize(size);
            rc = ::GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                                                     GAA_FLAG_SKIP_DNS_SERVER,
                                        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        }
        // Any other failure, or a buffer still too small after three tries, gives an empty list.
        if (rc != NO_ERROR)
            return result;
        for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
             adapter = adapter->Next) {
            // Adapters that are not up are skipped, and an adapter with several IPv4 addresses
            // gives one entry for each.
            if (adapter->OperStatus != IfOperStatusUp)
                continue;
            for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
                const sockaddr* address = unicast->Address.lpSockaddr;
                // The family is checked again although the query asked for IPv4 only, so nothing
                // but a sockaddr_in is read.
                if (address == nullptr || address->sa_family != AF_INET)
                    continue;
                const auto* in = reinterpret_cast<const sockaddr_in*>(address);
                result << QByteArray(reinterpret_cast<const char*>(&in->sin_addr.s_addr),
                                     sizeof in->sin_addr.s_addr);
            }
        }
        return result;
    }
};

} // namespace

Backend& systemBackend()
{
    // Built on the first call and shared by every caller for the life of the process.
    static WindowsSockets system;
    return system;
}

} // namespace Sockets
