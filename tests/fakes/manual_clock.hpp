#pragma once
// A Clock for tests: time moves only when the test moves it, or when code under test sleeps (a
// sleep advances both clocks by its duration and returns at once).

#include "orlu/core/clock.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace orlu::testing {

class ManualClock final : public clock::Clock {
public:
    ManualClock() { m_previous = clock::install(this); }
    ~ManualClock() override { clock::install(m_previous); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    clock::FileTime wall_now() override {
        std::lock_guard guard(m_lock);
        return m_wall;
    }
    std::chrono::steady_clock::time_point monotonic_now() override {
        std::lock_guard guard(m_lock);
        ++m_monotonic_reads;
        m_read.notify_all();
        return m_monotonic;
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        std::function<void(int)> hook;
        int count = 0;
        {
            std::lock_guard guard(m_lock);
            m_wall += duration.count() / 100;
            m_monotonic += duration;
            count = ++m_sleeps;
            hook = m_on_sleep;
        }
        if (hook)
            hook(count);
    }

    // Runs after every sleep with the number of sleeps so far (outside the clock's lock), so a test
    // can act "while" the code under test waits.
    void on_sleep(std::function<void(int)> hook) {
        std::lock_guard guard(m_lock);
        m_on_sleep = std::move(hook);
    }

    // Moves both clocks forward.
    void advance(std::chrono::nanoseconds duration) {
        std::lock_guard guard(m_lock);
        m_wall += duration.count() / 100;
        m_monotonic += duration;
    }
    // Sets the wall clock alone (to model a clock set forward or back).
    void set_wall(clock::FileTime value) {
        std::lock_guard guard(m_lock);
        m_wall = value;
    }
    void set_wall_unix_ms(std::int64_t ms) {
        set_wall(clock::UNIX_EPOCH_AS_FILETIME + ms * 10'000);
    }
    int sleeps() {
        std::lock_guard guard(m_lock);
        return m_sleeps;
    }
    // How often the monotonic clock was read, so that a test can wait until code that waits on it
    // has looked.
    int monotonic_reads() {
        std::lock_guard guard(m_lock);
        return m_monotonic_reads;
    }
    // Waits (in real time, at most `limit`) until the monotonic clock has been read `count` times
    // in all; answers whether it has.
    bool wait_for_monotonic_reads(int count, std::chrono::nanoseconds limit) {
        std::unique_lock guard(m_lock);
        return m_read.wait_for(guard, limit, [&] { return m_monotonic_reads >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_read;
    clock::FileTime m_wall = clock::UNIX_EPOCH_AS_FILETIME + 1'700'000'000'000LL * 10'000;
    std::chrono::steady_clock::time_point m_monotonic{std::chrono::hours(1)};
    int m_sleeps = 0;
    int m_monotonic_reads = 0;
    std::function<void(int)> m_on_sleep;
    clock::Clock* m_previous = nullptr;
};

} // namespace orlu::testing
