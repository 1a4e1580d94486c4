#pragma once
// The host's sockets layer in the shape the host-information procedures were
// written against: a start-up that reports the version in use and the number
// of sockets, a matching clean-up, the local host name, and a name lookup that
// yields the host's IPv4 addresses; besides, the machine's own IPv4 addresses.
// Tests install a backend of their own.

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

struct addrinfo;

namespace Sockets {

// Version words keep the major version in the low byte and the minor one in the high byte.
inline constexpr std::uint16_t versionWord(int major, int minor)
{
    return static_cast<std::uint16_t>((major & 0xFF) | ((minor & 0xFF) << 8));
}

struct StartupInfo
{
    std::uint16_t version = 0;     // the version in use
    std::uint16_t highVersion = 0; // the highest version on offer
    std::uint16_t maxSockets = 0;
};

// Reported by cleanup() without a matching startup().
inline constexpr int NotInitialised = 10093;

class Backend
{
  public:
    virtual ~Backend() = default;
    // 0 on success, an error code otherwise.
    virtual int startup(std::uint16_t requested, StartupInfo& info) = 0;
    // 0 on success, an error code otherwise.
    virtual int cleanup() = 0;
    // Writes the NUL-terminated local host name into buffer; 0 on success, -1 on failure.
    virtual int hostName(char* buffer, int size) = 0;
    // The error code of the last failed call.
    virtual int lastError() = 0;
    // The bytes of the host's IPv4 addresses in network order, in the resolver's
    // order, or nothing when the name does not resolve.
    virtual std::optional<QList<QByteArray>> addresses(const QByteArray& host) = 0;
    // The first of them.
    std::optional<QByteArray> firstAddress(const QByteArray& host);

    // The local IPv4 address this machine sends from to reach a host, or nothing
    // when there is no route (no packet is sent to find out).
    virtual std::optional<QByteArray> localAddressToward(const QByteArray& host, std::uint16_t port)
    {
        (void)host;
        (void)port;
        return std::nullopt;
    }
    // The IPv4 addresses of the machine's interfaces that are up, in the system's order.
    virtual QList<QByteArray> interfaceAddresses() { return {}; }
};

// True for an address of 127.0.0.0/8.
bool isLoopback(const QByteArray& address);

// The bytes of the IPv4 entries of a resolver answer, in network order.
QList<QByteArray> ipv4Addresses(const addrinfo* list);

// The installed backend, the system's own unless a test installed another.
Backend& backend();
// Not owned; nullptr restores the system's backend.
void setBackend(Backend* backend);

} // namespace Sockets
