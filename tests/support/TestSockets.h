#pragma once
// The socket calls of the test helpers, spelt the same on Linux and Windows.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif
#define SHUT_RDWR SD_BOTH

namespace TestSockets {
// Windows Sockets must be started in a process before its first socket call.
inline const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
inline int closeSocket(int fd) { return ::closesocket(static_cast<SOCKET>(fd)); }
inline int pollSockets(pollfd* fds, unsigned long count, int timeoutMs) { return ::WSAPoll(fds, count, timeoutMs); }
} // namespace TestSockets
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSockets {
inline int closeSocket(int fd) { return ::close(fd); }
inline int pollSockets(pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
} // namespace TestSockets
#endif
