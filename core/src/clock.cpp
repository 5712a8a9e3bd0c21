/*
 * Supplies wall time, monotonic time and sleeping through one replaceable object. Callers go
 * through current(), which returns the installed clock, or the system clock while none is
 * installed.
 */
#include "orlu/core/clock.hpp"

#include <atomic>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orlu::clock {
namespace {

class SystemClock final : public Clock {
public:
    FileTime wall_now() override {
#ifdef _WIN32
        FILETIME now{};
        GetSystemTimePreciseAsFileTime(&now);
        return static_cast<FileTime>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                     now.dwLowDateTime);
#else
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        // Dividing nanoseconds by 100 gives the 100 ns ticks of a FILETIME: one second after the
        // Unix epoch adds 10000000 to the constant.
        return UNIX_EPOCH_AS_FILETIME +
               std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
#endif
    }
    std::chrono::steady_clock::time_point monotonic_now() override {
        return std::chrono::steady_clock::now();
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

// Never destroyed: a thread nobody joins (a page watch, the tick) may still ask for the time while
// the process runs its exit.
Clock& system_clock() noexcept {
    static Clock* const clock = new SystemClock();
    return *clock;
}

std::atomic<Clock*> installed{nullptr};

} // namespace

Clock& current() noexcept {
    Clock* clock = installed.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : system_clock();
}

// Returns the previous pointer so that a caller can put it back; nullptr selects the system clock
// again. The clock is not owned here, so it must outlive every thread that may still use it.
Clock* install(Clock* clock) noexcept {
    return installed.exchange(clock);
}

} // namespace orlu::clock
