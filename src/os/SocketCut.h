#pragma once
// A link that another thread may have to cut while a library call waits on it.
//
// The socket a library uses belongs to the library: it may close it at any time, and
// its number may then name another socket. A SocketCut keeps a duplicate of its own,
// so the socket stays the same one until the SocketCut goes, and cutting it (shutting
// it down both ways) ends a wait on it in any thread, whatever the library has done
// with its own handle meanwhile.

#include <atomic>
#include <cstdint>
#include <memory>

class SocketCut
{
  public:
    // A duplicate of the given socket; an invalid one when it cannot be had.
    explicit SocketCut(std::uintptr_t socket);
    ~SocketCut();
    SocketCut(const SocketCut&) = delete;
    SocketCut& operator=(const SocketCut&) = delete;

    bool valid() const;
    // Shuts the socket down both ways, and on Windows cancels the receive or send that waits on
    // it: a wait on it ends at once. Safe from any thread.
    void cut();

  private:
    std::uintptr_t m_socket;
};

namespace SocketWait {

// Waits until the socket can be read (or written) or `timeoutMs` has passed (negative:
// no limit), looking at `stop` at least every tenth of a second. Tells as the system's own
// wait of the socket library does: 1 ready; a failure -1; time up or stopped 0 with ETIMEDOUT
// on Linux (as poll), -1 with WSAETIMEDOUT on Windows (as the library's select there).
int wait(std::uintptr_t socket, bool forRead, int timeoutMs, const std::atomic<bool>& stop);

// Makes the socket of an open connection non-blocking where the library left it blocking, so that
// every read or write of the library that has to wait does so in the library's wait, under its
// limit and the stop, instead of inside the system's receive.
void neverBlock(std::uintptr_t socket);

} // namespace SocketWait
