#pragma once
// The system's own sockets backend, one file per platform.

#include "Sockets.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace Sockets {
Backend& systemBackend();

// The IPv4 addresses of a host name (4 bytes each, network order), in the
// resolver's order; nothing when it has none. Windows must have started its sockets.
std::optional<QList<QByteArray>> lookupIpv4(const QByteArray& host);

// The local address the system would send from to an IPv4 peer (4 bytes in
// network order) and port: connecting a datagram socket only chooses the
// route and the source address, nothing is sent. The same on both systems;
// Windows must have started its sockets.
std::optional<QByteArray> routeSourceAddress(const QByteArray& peer, std::uint16_t port);
}
