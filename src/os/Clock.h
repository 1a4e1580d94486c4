#pragma once
// Wall clock and millisecond tick counter, both replaceable by tests.

#include <QDateTime>
#include <cstdint>
#include <functional>

namespace Clock {

QDateTime now();
std::uint32_t GetTickCount();

// Milliseconds from `earlier` to `later`, correct across the 32-bit wrap.
inline std::uint32_t tickDiff(std::uint32_t earlier, std::uint32_t later)
{
    return later - earlier;
}

// Empty functions restore the real sources.
void setNowSource(std::function<QDateTime()> source);
void setTickSource(std::function<std::uint32_t()> source);

} // namespace Clock
