/*
 * Waits on a socket in slices of at most a tenth of a second, so that a stop flag set by another
 * thread ends the wait soon; each slice is one system wait done by the platform's waitOnce.
 */
#include "SocketCut.h"

#include <algorithm>
#include <chrono>

namespace SocketWait {

int waitOnce(std::uintptr_t socket, bool forRead, int timeoutMs);
int timeUp();

int wait(std::uintptr_t socket, bool forRead, int timeoutMs, const std::atomic<bool>& stop)
{
    constexpr int SliceMs = 100;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (stop)
            return timeUp();
        int slice = SliceMs;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return timeUp();
            // A limit of 250 ms gives slices of 100, 100 and 50; a limit of 0 ends as time up
            // before any wait.
            slice = static_cast<int>(std::min<long long>(left, SliceMs));
        }
        const int ready = waitOnce(socket, forRead, slice);
        if (ready != 0)
            return ready;
    }
}

} // namespace SocketWait
