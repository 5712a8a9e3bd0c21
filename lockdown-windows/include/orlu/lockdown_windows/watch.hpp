#pragma once
// The foreground watch: the WinEvent procedure takes the foreground back the moment another
// process's window gets it and queues what it saw; tick drains the queue into integrity events.

#include "orlu/base/result.hpp"
#include "orlu/lockdown_windows/calls/windows.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace orlu::lockdown_windows {

inline constexpr std::uint32_t EVENT_SYSTEM_FOREGROUND_ID = 0x3;
inline constexpr std::uint32_t EVENT_SYSTEM_DESKTOPSWITCH_ID = 0x20;

inline constexpr std::string_view WATCH_TARGET = "orlu_lockdown_windows::win32::watch";

// Another process's window took the foreground.
struct Foreground {
    std::uint32_t pid = 0;
    bool operator==(const Foreground&) const = default;
};
// The input desktop changed; secure when the new one is not the one named "default".
struct DesktopSwitch {
    bool secure = false;
    bool operator==(const DesktopSwitch&) const = default;
};
using WatchItem = std::variant<Foreground, DesktopSwitch>;

// The main thread's watch queue. Absent means the watch is off and items are dropped. A use while
// another is in progress (a procedure re-entered from inside a retake) is refused.
class WatchState {
public:
    // The queue becomes an empty list (dropping what it held) and `window` the watched window.
    void watch_on(WindowId window);
    // The queue becomes absent, dropping what it held.
    void watch_off();
    [[nodiscard]] bool is_on() const noexcept { return m_queue.has_value(); }
    [[nodiscard]] WindowId exam_window() const noexcept { return m_exam_window; }
    // Appends when the watch is on.
    void push(WatchItem item);
    // Takes every item out, leaving an empty list (the watch stays on).
    std::vector<WatchItem> drain();

    // Marks a use in progress; false when one already is.
    bool enter() noexcept;
    void leave() noexcept { m_busy = false; }

private:
    std::optional<std::vector<WatchItem>> m_queue;
    WindowId m_exam_window = 0;
    bool m_busy = false;
};

// The hooks apply set, in the order set. Destroying it removes them and switches the watch off.
class WinEventHooks {
public:
    WinEventHooks(WindowCalls& machine, std::vector<std::uintptr_t> hooks)
        : m_machine(&machine), m_hooks(std::move(hooks)) {}
    WinEventHooks(WinEventHooks&& other) noexcept
        : m_machine(other.m_machine), m_hooks(std::move(other.m_hooks)) {
        other.m_hooks.clear();
        other.m_machine = nullptr;
    }
    WinEventHooks& operator=(WinEventHooks&& other) noexcept;
    WinEventHooks(const WinEventHooks&) = delete;
    WinEventHooks& operator=(const WinEventHooks&) = delete;
    ~WinEventHooks() { release(); }

    [[nodiscard]] const std::vector<std::uintptr_t>& hooks() const noexcept { return m_hooks; }

private:
    void release() noexcept;

    WindowCalls* m_machine;
    std::vector<std::uintptr_t> m_hooks;
};

// Removes every hook (results not looked at), empties the list and switches the watch off.
void unhook_win_events(WindowCalls& machine, std::vector<std::uintptr_t>& hooks);

// Sets the foreground hook, then the desktop-switch hook. On a failure the hooks set so far are
// removed (which switches the watch off) and the failure names the event.
Result<WinEventHooks> set_win_event_hooks(WindowCalls& machine);

// What the WinEvent procedure does for EVENT_SYSTEM_FOREGROUND.
void on_foreground_event(WindowCalls& machine, WatchState& state);
// What it does for EVENT_SYSTEM_DESKTOPSWITCH, once the new desktop's secrecy is known.
void on_desktop_switch(WatchState& state, bool secure);

// The input desktop's name as read into its buffer (up to the first zero unit), or none when it
// could not be opened or named: secure unless it decodes and equals "default" (ASCII case
// folded).
bool desktop_is_secure(std::optional<std::u16string_view> name_buffer);

} // namespace orlu::lockdown_windows
