#include "SocketCut.h"

#include <winsock2.h>

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace {
const std::uintptr_t Invalid = static_cast<std::uintptr_t>(INVALID_SOCKET);
}

// A duplicate made within the process: the system keeps the socket open until both
// handles are closed, and shutting down either ends the waits on both.
SocketCut::SocketCut(std::uintptr_t socket) : m_socket(Invalid)
{
    WSAPROTOCOL_INFOW info{};
    if (::WSADuplicateSocketW(static_cast<SOCKET>(socket), ::GetCurrentProcessId(), &info) != 0)
        return;
    const SOCKET copy = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (copy != INVALID_SOCKET)
        m_socket = static_cast<std::uintptr_t>(copy);
}

SocketCut::~SocketCut()
{
    if (valid())
        ::closesocket(static_cast<SOCKET>(m_socket));
}

bool SocketCut::valid() const
{
    return m_socket != Invalid;
}

void SocketCut::cut()
{
    if (valid())
        ::shutdown(static_cast<SOCKET>(m_socket), SD_BOTH);
}

namespace SocketWait {

int waitOnce(std::uintptr_t socket, bool forRead, int timeoutMs)
{
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(socket);
    p.events = forRead ? POLLRDNORM : POLLWRNORM;
    const int rc = ::WSAPoll(&p, 1, timeoutMs);
    if (rc == SOCKET_ERROR) {
        errno = ::WSAGetLastError();
        return -1;
    }
    return rc;
}

} // namespace SocketWait
