#include "Sockets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
        info.version = requested;
        info.highVersion = versionWord(2, 2);
        info.maxSockets = openFileLimit();
        return 0;
    }

    int cleanup() override
    {
        if (m_starts == 0) {
            m_lastError = NotInitialised;
            return NotInitialised;
        }
        --m_starts;
        return 0;
    }

    int hostName(char* buffer, int size) override
    {
        if (buffer == nullptr || size <= 0) {
            m_lastError = EFAULT;
            return -1;
        }
        if (::gethostname(buffer, static_cast<size_t>(size)) != 0) {
            m_lastError = errno;
            return -1;
        }
        return 0;
    }

    int lastError() override { return m_lastError; }

    std::optional<QByteArray> firstAddress(const QByteArray& host) override
    {
        // A name with an embedded NUL would be looked up cut short, as another host.
        if (host.isEmpty() || host.contains('\0'))
            return std::nullopt;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
        addrinfo* list = nullptr;
        if (::getaddrinfo(host.constData(), nullptr, &hints, &list) != 0 || list == nullptr)
            return std::nullopt;
        std::optional<QByteArray> result = firstIPv4Address(list);
        ::freeaddrinfo(list);
        return result;
    }

  private:
    static std::uint16_t openFileLimit()
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 0;
        return static_cast<std::uint16_t>(std::min<rlim_t>(limit.rlim_cur, 32767));
    }

    int m_starts = 0;
    int m_lastError = 0;
};

SystemSockets g_system;
Backend* g_backend = nullptr;

} // namespace

std::optional<QByteArray> firstIPv4Address(const addrinfo* list)
{
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr ||
            entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        return QByteArray(reinterpret_cast<const char*>(&in->sin_addr.s_addr), sizeof in->sin_addr.s_addr);
    }
    return std::nullopt;
}

Backend& backend()
{
    return g_backend ? *g_backend : g_system;
}

void setBackend(Backend* backend)
{
    g_backend = backend;
}

} // namespace Sockets
