#pragma once
// Name and IPv4 address of the computer the program runs on, for the
// administrator log. Each public function starts the sockets layer for itself
// and shuts it down before returning, so either can be called at any time.

#include <QString>
#include <cstdint>

namespace modHostInfo {

// The local host name, or "" after a message box.
QString GetIPHostName();
// The first address of hostName (the local host when empty) as dotted
// decimal, or "" after a message box.
QString GetIPAddress(const QString& hostName);

// True when the sockets layer started and is usable; every true is to be
// matched by one SocketsCleanup().
bool SocketsInitialize();
void SocketsCleanup();

std::uint8_t LoByte(std::uint16_t value);
std::uint8_t HiByte(std::uint16_t value);

} // namespace modHostInfo
