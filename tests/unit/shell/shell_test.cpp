#include "fakes/log_capture.hpp"
#include "fakes/manual_clock.hpp"
#include "orlu/app/shell.hpp"
#include "orlu/base/process.hpp"

#include <gtest/gtest.h>

using namespace orlu;
using namespace orlu::app;

namespace {

constexpr clock::FileTime SECOND = 10'000'000;

struct ExitCalled {
    int code;
};

[[noreturn]] void throw_exit(int code) {
    throw ExitCalled{code};
}

class Watchdog : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous_hook = process::set_exit_hook(throw_exit);
        MAIN_THREAD_HEARTBEAT = 0;
        LOCKDOWN_ENGAGED = true;
    }
    void TearDown() override {
        process::set_exit_hook(m_previous_hook);
        LOCKDOWN_ENGAGED = false;
    }

    // Runs the watchdog on this thread until it exits; answers the check at which it fired.
    int checks_until_exit(std::uint32_t seconds) {
        try {
            watch_main_thread(seconds);
        } catch (const ExitCalled& exit) {
            EXPECT_EQ(exit.code, 70);
            return m_clock.sleeps();
        }
        return -1;
    }

    orlu::testing::ManualClock m_clock;
    orlu::testing::LogCapture m_log{"orlu_app=info"};
    process::ExitHook m_previous_hook = nullptr;
};

} // namespace

TEST(TickInterval, SplitsMillisecondsIntoSecondsAndNanoseconds) {
    EXPECT_EQ(tick_interval_from_ms(1000), (TickInterval{1, 0}));
    EXPECT_EQ(tick_interval_from_ms(1500), (TickInterval{1, 500'000'000}));
    EXPECT_EQ(tick_interval_from_ms(999), (TickInterval{0, 999'000'000}));
    EXPECT_EQ(tick_interval_from_ms(0), (TickInterval{0, 0}));
}

TEST(TickOverrun, CountsOnlyWholeSecondsBeyondTheInterval) {
    struct Case {
        clock::FileTime elapsed;
        TickInterval interval;
        std::uint64_t overrun;
    };
    const Case cases[] = {
        {6 * SECOND, {1, 0}, 5},                       // exactly 6.0 s: ShellPaused of 5
        {5 * SECOND + 9'900'000, {1, 0}, 4},           // 5.99 s: 4, not recorded
        {7 * SECOND + 4'000'000, {1, 0}, 6},           // 7.4 s: 6
        {5 * SECOND + 9'000'000, {1, 0}, 4},           // 5.9 s: 4
        {SECOND / 2, {1, 0}, 0},                       // shorter than the interval
        {3601 * SECOND, {1, 0}, 3600},                 // clock set forward an hour
        {7 * SECOND, {1, 500'000'000}, 5},             // borrow: 7.0 - 1.5 = 5.5
        {6 * SECOND + 4'000'000, {1, 500'000'000}, 4}, // 6.4 - 1.5 = 4.9
    };
    const clock::FileTime last = 133'000'000'000'000'000;
    for (const auto& c : cases)
        EXPECT_EQ(overrun_whole_seconds(last, last + c.elapsed, c.interval), c.overrun)
            << c.elapsed;
}

TEST(TickOverrun, IgnoresAClockSetBack) {
    const clock::FileTime last = 133'000'000'000'000'000;
    EXPECT_EQ(overrun_whole_seconds(last, last - 3600 * SECOND, {1, 0}), 0u);
}

TEST_F(Watchdog, FiresOnTheThirtiethSilentCheckWithTheLockdownEngaged) {
    EXPECT_EQ(checks_until_exit(30), 30);
    EXPECT_TRUE(m_log.contains(
        "the main thread hasn't answered for 30 s; quitting so the machine isn't left locked"));
}

TEST_F(Watchdog, ZeroSecondsCountsAsOne) {
    EXPECT_EQ(checks_until_exit(0), 1);
    EXPECT_TRUE(m_log.contains(
        "the main thread hasn't answered for 0 s; quitting so the machine isn't left locked"));
}

TEST_F(Watchdog, AHeartbeatStartsTheCountAgain) {
    // One heartbeat after 29 silent checks keeps the process alive for another 30.
    m_clock.on_sleep([](int sleeps) {
        if (sleeps == 29)
            ++MAIN_THREAD_HEARTBEAT;
    });
    EXPECT_EQ(checks_until_exit(30), 59);
}

TEST_F(Watchdog, NeverFiresWhileTheLockdownIsClear) {
    LOCKDOWN_ENGAGED = false;
    // Ten minutes of silence with the lockdown restored; engaged during the 600th sleep, the check
    // that follows it is the first of thirty that count.
    m_clock.on_sleep([](int sleeps) {
        if (sleeps == 600)
            LOCKDOWN_ENGAGED = true;
    });
    EXPECT_EQ(checks_until_exit(30), 629);
}
