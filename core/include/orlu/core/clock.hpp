#pragma once
// Time goes through one seam so that the tick, the watchdog, the page watch, the retry schedule and
// the event stamps are tested without waiting: production uses the system's clocks; a test installs
// its own Clock and moves time by hand.

#include <chrono>
#include <cstdint>

namespace orlu::clock {

// Wall-clock readings in 100-nanosecond units since 1601-01-01 UTC (the Windows FILETIME scale),
// signed so that a clock set before 1970 (or before 1601) still reads as a value.
using FileTime = std::int64_t;

// 100-nanosecond units between 1601-01-01 and 1970-01-01.
inline constexpr FileTime UNIX_EPOCH_AS_FILETIME = 116'444'736'000'000'000;

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual FileTime wall_now() = 0;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
    // Sleeps at least `duration` (a test clock advances its time instead).
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The installed clock: the system's unless a test installed one.
Clock& current() noexcept;

// Installs `clock` (nullptr: the system's again); returns the previous one. The caller keeps it
// alive while installed.
Clock* install(Clock* clock) noexcept;

// Convenience wrappers over current().
inline FileTime wall_now() {
    return current().wall_now();
}
inline std::chrono::steady_clock::time_point monotonic_now() {
    return current().monotonic_now();
}
inline void sleep_for(std::chrono::nanoseconds duration) {
    current().sleep_for(duration);
}

} // namespace orlu::clock
