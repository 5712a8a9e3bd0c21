/*
 * Keeps the lockdown ticking and ends the process if the main thread stops answering. The tick
 * thread sleeps for the interval, reports long pauses and posts tick_on_main_thread, which raises
 * the heartbeat. The watchdog thread samples that counter once a second and exits when it stands
 * still for too long while LOCKDOWN_ENGAGED is set. The two threads share nothing but these
 * atomics.
 */
#include "orlu/app/shell.hpp"

#include "orlu/app/lockdown_slot.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/process.hpp"
#include "orlu/core/exit_codes.hpp"
#include "thread_name.hpp"

#include <chrono>
#include <exception>
#include <framework/detached_thread.hpp>
#include <thread>

namespace orlu::app {

std::atomic<std::uint64_t> MAIN_THREAD_HEARTBEAT{0};
std::atomic<bool> LOCKDOWN_ENGAGED{false};

namespace {
constexpr std::string_view TARGET = "orlu_app::shell";
constexpr std::int64_t TICKS_PER_SECOND = 10'000'000; // FILETIME units
} // namespace

// 1500 ms becomes 1 s and 500,000,000 ns; the nanosecond part stays below one second, which
// overrun_whole_seconds relies on for its borrow.
TickInterval tick_interval_from_ms(std::uint64_t milliseconds) noexcept {
    return {milliseconds / 1000, static_cast<std::uint32_t>((milliseconds % 1000) * 1'000'000)};
}

std::uint64_t overrun_whole_seconds(clock::FileTime last, clock::FileTime now,
                                    TickInterval interval) noexcept {
    if (now < last)
        return 0; // the clock was set back
    const auto difference = static_cast<std::uint64_t>(now - last);
    const std::uint64_t elapsed_seconds = difference / TICKS_PER_SECOND;
    // One tick is 100 ns, and the remainder is under a second, so the product fits in 32 bits.
    const auto elapsed_nanoseconds =
        static_cast<std::uint32_t>((difference % TICKS_PER_SECOND) * 100);
    const bool shorter =
        elapsed_seconds < interval.seconds ||
        (elapsed_seconds == interval.seconds && elapsed_nanoseconds < interval.nanoseconds);
    if (shorter)
        return 0;
    // Subtracts as on paper, borrowing a second when the nanosecond part is too small. With an
    // interval of 250 ms and 3.1 s elapsed, 100,000,000 is less than 250,000,000, so the result is
    // 3 - 0 - 1 = 2 whole seconds.
    const std::uint64_t borrow = elapsed_nanoseconds < interval.nanoseconds ? 1 : 0;
    return elapsed_seconds - interval.seconds - borrow;
}

void tick_loop(const framework::App& app, TickInterval interval, EventsWriter events,
               clock::FileTime last) {
    const auto period =
        std::chrono::seconds(interval.seconds) + std::chrono::nanoseconds(interval.nanoseconds);
    for (;;) {
        clock::sleep_for(period);
        const clock::FileTime now = clock::wall_now();
        const std::uint64_t overrun = overrun_whole_seconds(last, now, interval);
        // Moved on in each round, so one long pause is reported once and not again in later
        // rounds.
        last = now;
        if (overrun > SHELL_PAUSED_AFTER_SECONDS)
            write_integrity_event(events, IntegrityEvent{event::ShellPaused{.seconds = overrun}});
        if (!app.run_on_main_thread([events] { tick_on_main_thread(events); }))
            return; // the event loop is gone
    }
}

void spawn_tick(const framework::App& app, TickInterval interval, EventsWriter events) {
    // Read before the thread exists, so a slow thread start counts towards the first interval.
    const clock::FileTime last = clock::wall_now();
    try {
        framework::start_detached([app, interval, events = std::move(events), last] {
            set_current_thread_name("orlu-tick");
            tick_loop(app, interval, events, last);
        });
    } catch (const std::exception&) {
        process::must_not_fail("the tick thread starts");
    }
}

void tick_on_main_thread(const EventsWriter& events) {
    // Counted before the lockdown is tried: a main thread that finds it busy has still answered
    // the watchdog.
    MAIN_THREAD_HEARTBEAT.fetch_add(1);
    std::vector<IntegrityEvent> gathered;
    // The mark is released before the events are written.
    if (!LockdownSlot::try_writer([&](Lockdown& lockdown) { gathered = lockdown.tick(); }))
        return;
    for (const auto& event : gathered)
        write_integrity_event(events, event);
}

void watch_main_thread(std::uint32_t seconds) {
    // A limit of 0 would wrap round at the decrement below, so at least one second is used.
    const std::uint32_t limit = seconds == 0 ? 1 : seconds;
    std::uint64_t seen = MAIN_THREAD_HEARTBEAT.load();
    std::uint32_t remaining = limit;
    for (;;) {
        clock::sleep_for(std::chrono::seconds(1));
        const std::uint64_t heartbeat = MAIN_THREAD_HEARTBEAT.load();
        if (heartbeat != seen) {
            seen = heartbeat;
            remaining = limit;
            continue;
        }
        // A stalled main thread is tolerated while nothing is locked, and the full limit starts
        // afresh once the lockdown is engaged.
        if (!LOCKDOWN_ENGAGED.load()) {
            remaining = limit;
            continue;
        }
        // With a limit of 5, the fifth unchanged sample in a row brings this to 0 and ends the
        // process.
        if (--remaining > 0)
            continue;
        ORLU_ERROR(
            TARGET,
            "the main thread hasn't answered for {} s; quitting so the machine isn't left locked",
            seconds);
        process::exit(process::EXIT_WATCHDOG);
    }
}

void spawn_watchdog(std::uint32_t seconds) {
    try {
        framework::start_detached([seconds] {
            set_current_thread_name("orlu-watchdog");
            watch_main_thread(seconds);
        });
    } catch (const std::exception&) {
        process::must_not_fail("the watchdog thread starts");
    }
}

} // namespace orlu::app
