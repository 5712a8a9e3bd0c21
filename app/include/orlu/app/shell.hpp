#pragma once
// The two threads that watch over a sitting: "orlu-tick" posts the lockdown's upkeep to the main
// thread once per interval (and notices when it was itself held up), and "orlu-watchdog" ends the
// process when the main thread stops answering while the machine is locked.

#include "orlu/app/events.hpp"
#include "orlu/core/clock.hpp"

#include <atomic>
#include <cstdint>
#include <framework/app.hpp>

namespace orlu::app {

// Incremented by every tick task on the main thread; the watchdog compares it for equality.
extern std::atomic<std::uint64_t> MAIN_THREAD_HEARTBEAT;
// Set once `apply` returned a report; cleared by restore_machine and at the final exit.
extern std::atomic<bool> LOCKDOWN_ENGAGED;

// A tick interval as whole seconds and nanoseconds.
struct TickInterval {
    std::uint64_t seconds = 1;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const TickInterval&, const TickInterval&) = default;
};

TickInterval tick_interval_from_ms(std::uint64_t milliseconds) noexcept;

// The whole seconds by which the time between two wall-clock readings exceeded the interval; 0 when
// it did not, and 0 when the clock went back (`now` before `last`).
std::uint64_t overrun_whole_seconds(clock::FileTime last, clock::FileTime now,
                                    TickInterval interval) noexcept;

// The overrun beyond which a tick records ShellPaused: more than 4 whole seconds.
inline constexpr std::uint64_t SHELL_PAUSED_AFTER_SECONDS = 4;

// The tick thread's body: sleeps the interval, records ShellPaused itself when the wall clock moved
// on by more than the interval plus 4 whole seconds, and posts the tick task; ends when a post
// fails (the event loop is gone). `last` is the wall-clock reading taken before the thread began.
void tick_loop(const framework::App& app, TickInterval interval, EventsWriter events,
               clock::FileTime last);

// Starts "orlu-tick"; the program ends with "the tick thread starts" when it cannot be created.
void spawn_tick(const framework::App& app, TickInterval interval, EventsWriter events);

// The tick task, on the main thread: the heartbeat, then the lockdown's tick unless the slot is
// empty or in use, then its events written in the order returned.
void tick_on_main_thread(const EventsWriter& events);

// Counts one-second checks; after `seconds` (0 counts as 1) in a row without a heartbeat while the
// lockdown is engaged, logs why and ends the process with exit code 70, restoring nothing.
[[noreturn]] void watch_main_thread(std::uint32_t seconds);

// Starts "orlu-watchdog" running watch_main_thread; the program ends with "the watchdog thread
// starts" when the thread cannot be created.
void spawn_watchdog(std::uint32_t seconds);

} // namespace orlu::app
