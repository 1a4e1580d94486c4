#pragma once
// A call runner for tests of the operator's stop without windows: each call runs on a thread of
// its own and is stopped after a while, as the operator's Esc does.

#include "db/cMySQL.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// `stopped`, when given, learns when the stop was asked for.
inline cMySQL::CallRunner stopAfter(std::chrono::milliseconds after,
                                    std::chrono::steady_clock::time_point* stopped = nullptr)
{
    return [after, stopped](const std::function<void()>& call, const std::function<void()>& cancel) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            call();
            done = true;
        });
        const auto start = std::chrono::steady_clock::now();
        bool cancelled = false;
        while (!done) {
            if (cancel && !cancelled && std::chrono::steady_clock::now() - start >= after) {
                cancelled = true;
                if (stopped)
                    *stopped = std::chrono::steady_clock::now();
                cancel();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        worker.join();
        return cancelled;
    };
}
