#include "SocketCut.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr std::uintptr_t Invalid = static_cast<std::uintptr_t>(-1);
}

SocketCut::SocketCut(std::uintptr_t socket) : m_socket(Invalid)
{
    const int copy = ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0);
    if (copy >= 0)
        m_socket = static_cast<std::uintptr_t>(copy);
}

SocketCut::~SocketCut()
{
    if (valid())
        ::close(static_cast<int>(m_socket));
}

bool SocketCut::valid() const
{
    return m_socket != Invalid;
}

// A shutdown wakes a receive that waits on the socket in any thread, whatever the peer does.
void SocketCut::cut()
{
    if (valid())
        ::shutdown(static_cast<int>(m_socket), SHUT_RDWR);
}

namespace SocketWait {

// As poll tells a wait that ran out.
int timeUp()
{
    errno = ETIMEDOUT;
    return 0;
}

int waitOnce(std::uintptr_t socket, bool forRead, int timeoutMs)
{
    pollfd p{};
    p.fd = static_cast<int>(socket);
    p.events = forRead ? POLLIN : POLLOUT;
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0)
        errno = ETIMEDOUT;
    return rc;
}

// The library reads and writes with MSG_DONTWAIT here, so it waits in its wait already; a TLS
// read that blocks is woken by the cut.
void neverBlock(std::uintptr_t)
{
}

} // namespace SocketWait
