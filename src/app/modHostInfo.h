#pragma once
// Name and IPv4 address of the computer the program runs on, for the
// administrator log. Each public function starts the sockets layer for itself
// and shuts it down before returning, so either can be called at any time.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace modHostInfo {

// The local host name, or "" after a message box.
QString GetIPHostName();
// The first address of hostName (the local host when empty) as dotted
// decimal, or "" after a message box. When the local host's name resolves to
// loopback addresses only (as on a standard Debian desk, 127.0.1.1), the
// address is the one the desk reaches the reference server from, else its
// first address that is not loopback, so the administrator log names the desk.
QString GetIPAddress(const QString& hostName);
// The server whose route tells the desk's own address (the account database).
void SetReferenceServer(const QString& host, std::uint16_t port);
// The address chosen for the local host: the first resolved one, unless all
// resolved ones are loopback (see GetIPAddress).
QByteArray ChooseLocalAddress(const QList<QByteArray>& resolved, const std::optional<QByteArray>& route,
                              const QList<QByteArray>& interfaces);

// True when the sockets layer started and is usable; every true is to be
// matched by one SocketsCleanup().
bool SocketsInitialize();
void SocketsCleanup();

std::uint8_t LoByte(std::uint16_t value);
std::uint8_t HiByte(std::uint16_t value);

} // namespace modHostInfo
