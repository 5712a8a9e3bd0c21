#pragma once
// A Clock for tests with threads that sleep: time stands still until the test advances it, and a
// sleeping thread wakes once the time it waits for has come. Sleeps are bounded in real time too
// (a forgotten advance ends a sleep after `real_limit`), so no test can hang on it.
//
// The instance is process-wide and never destroyed: detached threads of an earlier test (the
// watchdog sleeps for ever) may still be inside sleep_for when the test ends.

#include "orlu/core/clock.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>

namespace orlu::testing {

class SteppedClock final : public clock::Clock {
public:
    static SteppedClock& instance() {
        static auto* clock = new SteppedClock();
        return *clock;
    }

    // Installs the process-wide instance as the current clock.
    static SteppedClock& install() {
        auto& clock = instance();
        clock::install(&clock);
        return clock;
    }

    clock::FileTime wall_now() override {
        std::lock_guard guard(m_lock);
        return m_wall;
    }
    std::chrono::steady_clock::time_point monotonic_now() override {
        std::lock_guard guard(m_lock);
        return m_now;
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::unique_lock guard(m_lock);
        const auto until = m_now + duration;
        ++m_sleepers;
        ++m_sleepers_named[name];
        m_changed.notify_all();
        m_changed.wait_for(guard, real_limit, [&] { return m_now >= until; });
        --m_sleepers;
        --m_sleepers_named[name];
        m_changed.notify_all();
    }

    // Moves both clocks forward and wakes the sleepers whose time has come.
    void advance(std::chrono::nanoseconds duration) {
        std::lock_guard guard(m_lock);
        m_now += duration;
        m_wall += duration.count() / 100;
        m_changed.notify_all();
    }
    // Moves the wall clock alone (a clock set forward or back).
    void shift_wall(std::chrono::nanoseconds duration) {
        std::lock_guard guard(m_lock);
        m_wall += duration.count() / 100;
    }

    // Waits (for at most `limit` of real time) until at least `count` threads sleep.
    bool wait_for_sleepers(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, limit, [&] { return m_sleepers >= count; });
    }
    int sleepers() {
        std::lock_guard guard(m_lock);
        return m_sleepers;
    }
    int sleeping(const std::string& name) {
        std::lock_guard guard(m_lock);
        return m_sleepers_named[name];
    }
    // Waits (for at most `limit` of real time) until exactly `count` threads of that name sleep.
    bool wait_for_named(const std::string& name, int count,
                        std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, limit, [&] { return m_sleepers_named[name] == count; });
    }

    std::chrono::milliseconds real_limit{std::chrono::seconds(20)};

private:
    SteppedClock() = default;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(24)};
    clock::FileTime m_wall = clock::UNIX_EPOCH_AS_FILETIME + 1'700'000'000'000LL * 10'000;
    int m_sleepers = 0;
    std::map<std::string, int> m_sleepers_named;
};

} // namespace orlu::testing
