#include "SocketCut.h"

#include <winsock2.h>
#include <windows.h>

#include <cerrno>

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

// A shutdown does not wake a receive that already waits: the peer's answer to it would, and a
// dead peer never gives one. Cancelling the socket's pending input and output does, in whichever
// thread it waits (the duplicate is the same socket, so its cancel reaches the library's waits).
// A receive started after the shutdown fails at once.
void SocketCut::cut()
{
    if (!valid())
        return;
    ::shutdown(static_cast<SOCKET>(m_socket), SD_BOTH);
    ::CancelIoEx(reinterpret_cast<HANDLE>(m_socket), nullptr);
}

namespace SocketWait {

// A wait that ran out is a failure with WSAETIMEDOUT here, as the socket library's own wait
// tells it on this system.
int timeUp()
{
    ::WSASetLastError(WSAETIMEDOUT);
    errno = ETIMEDOUT;
    return -1;
}

// select, not WSAPoll: WSAPoll does not report a failed connect. A socket in the exception set
// has failed (a refused connect): -1 with its error.
int waitOnce(std::uintptr_t socket, bool forRead, int timeoutMs)
{
    const SOCKET s = static_cast<SOCKET>(socket);
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int rc = ::select(0, forRead ? &ready : nullptr, forRead ? nullptr : &ready, &failed,
                            timeoutMs >= 0 ? &limit : nullptr);
    if (rc == SOCKET_ERROR) {
        errno = ::WSAGetLastError();
        return -1;
    }
    if (rc > 0 && FD_ISSET(s, &failed)) {
        int error = 0;
        int length = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != SOCKET_ERROR) {
            ::WSASetLastError(error);
            errno = error;
        }
        return -1;
    }
    return rc;
}

// After its connect the library makes its socket blocking and reads with a plain recv, which
// waits inside the system until data, the peer's end or its own time limit comes: the wait hook
// is never asked. Non-blocking, the receive is told that it would block and the library waits in
// its wait (the hook) under its read or write limit. The library keeps its own note of the mode
// and never sets it again after the connect.
void neverBlock(std::uintptr_t socket)
{
    u_long on = 1;
    ::ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &on);
}

} // namespace SocketWait
