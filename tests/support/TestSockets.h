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
inline int closeSocket(int fd)
{
    return ::closesocket(static_cast<SOCKET>(fd));
}
inline int keepToItself(int fd)
{
    return fd;
}
inline int pollSockets(pollfd* fds, unsigned long count, int timeoutMs)
{
    return ::WSAPoll(fds, count, timeoutMs);
}
} // namespace TestSockets
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSockets {
inline int closeSocket(int fd)
{
    return ::close(fd);
}
// Not handed down to the programs a test starts: a server started by a script would keep a
// test's listener, and later connections would wait in its queue for an accept that never comes.
inline int keepToItself(int fd)
{
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}
inline int pollSockets(pollfd* fds, nfds_t count, int timeoutMs)
{
    return ::poll(fds, count, timeoutMs);
}
} // namespace TestSockets
#endif

namespace TestSockets {

// A TCP socket listening on host:port (port 0: one the system picks). Returns the socket and
// sets `boundPort` to the port it got, or to 0 when it cannot listen (the caller closes it).
inline int listenOn(const char* host, int port, int* boundPort)
{
    const int fd = keepToItself(static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0)));
#ifndef _WIN32
    // A fixed port is free again at once for the next test's listener.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host, &address.sin_addr);
    socklen_t size = sizeof address;
    *boundPort = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd, 16) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        *boundPort = ntohs(address.sin_port);
    return fd;
}

} // namespace TestSockets
