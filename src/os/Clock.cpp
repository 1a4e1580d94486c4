/*
 * Gives the system wall clock and a steady millisecond tick, unless a test has installed its own
 * functions, which are then asked on every call.
 */
#include "Clock.h"

#include <chrono>

namespace Clock {
namespace {
std::function<QDateTime()> g_now;
std::function<std::uint32_t()> g_tick;
} // namespace

QDateTime now()
{
    return g_now ? g_now() : QDateTime::currentDateTime();
}

std::uint32_t GetTickCount()
{
    if (g_tick)
        return g_tick();
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Truncating to 32 bits wraps about every 49.7 days. tickDiff still gives the right gap: from
    // 0xFFFFFF00 to 0x100 it yields 512.
    return static_cast<std::uint32_t>(ms);
}

void setNowSource(std::function<QDateTime()> source)
{
    g_now = std::move(source);
}

void setTickSource(std::function<std::uint32_t()> source)
{
    g_tick = std::move(source);
}

} // namespace Clock
