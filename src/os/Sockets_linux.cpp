/*
 * Provides the system backend on Linux, where sockets need no start-up: startup and cleanup only
 * keep a count, so that a cleanup without a matching startup reports NotInitialised. Name lookup
 * and the source address of a route go through the shared helpers, and interface addresses come
 * from getifaddrs. The one backend is a function-local static shared by every caller, and it keeps
 * its own last error, copied from errno when a call fails.
 */
#include "Sockets.h"
#include "SocketsSystem.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Sockets {
namespace {

class SystemSockets final : public Backend
{
  public:
    int startup(std::uint16_t requested, StartupInfo& info) override
    {
        // Nothing to start here; the sockets of this system are always there.
        ++m_starts;
        // The requested version is reported as the one in use, whatever it is, and 2.2 as the
        // highest on offer.
        info.version = requested;
        info.highVersion = versionWord(2, 2);
        info.maxSockets = openFileLimit();
        return 0;
    }

    int cleanup() override
    {
        // A cleanup with no start-up left fails and leaves the count at zero.
        if (m_starts == 0) {
            m_lastError = NotInitialised;
            return NotInitialised;
        }
        --m_starts;
        return 0;
    }

    int hostName(char* buffer, int size) override
    {
        // A null or empty buffer fails with EFAULT before the system is asked.
        if (buffer == nullptr || size <= 0) {
            m_lastError = EFAULT;
            return -1;
        }
        if (::gethostname(buffer, static_cast<size_t>(size)) != 0) {
            // errno is copied at once so that lastError() still tells it after later calls have
            // changed errno.
            m_lastError = errno;
            return -1;
        }
        return 0;
    }

    int lastError() override { return m_lastError; }

    std::optional<QList<QByteArray>> addresses(const QByteArray& host) override
    {
        return lookupIpv4(host);
    }

    std::optional<QByteArray> localAddressToward(const QByteArray& host, std::uint16_t port) override
    {
        // The host is looked up first, and only its first address is used.
        const std::optional<QByteArray> peer = firstAddress(host);
        if (!peer)
            return std::nullopt;
        return routeSourceAddress(*peer, port);
    }

    QList<QByteArray> interfaceAddresses() override
    {
        QList<QByteArray> result;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return result;
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            // Skips entries with no address, those of other families and interfaces that are down;
            // an interface with several IPv4 addresses gives one entry for each.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
                !(entry->ifa_flags & IFF_UP))
                continue;
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            result << QByteArray(reinterpret_cast<const char*>(&in->sin_addr.s_addr),
                                 sizeof in->sin_addr.s_addr);
        }
        ::freeifaddrs(list);
        return result;
    }

  private:
    static std::uint16_t openFileLimit()
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 0;
        // Capped at 32767 so it fits the 16-bit field: a soft limit of 1024 gives 1024, one of
        // 1048576 gives 32767, and a failed getrlimit gives 0.
        return static_cast<std::uint16_t>(std::min<rlim_t>(limit.rlim_cur, 32767));
    }

    int m_starts = 0;
    int m_lastError = 0;
};

} // namespace

Backend& systemBackend()
{
    // Built on the first call and kept for the process, so its start count is shared by all
    // callers.
    static SystemSockets system;
    return system;
}

} // namespace Sockets
