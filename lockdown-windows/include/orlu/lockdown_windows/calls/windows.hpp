#pragma once
// Windows and capture: window queries, display affinity, the z-order band, the foreground and the
// WinEvent hooks of the foreground watch.

#include "orlu/lockdown_windows/calls/call.hpp"

#include <cstdint>
#include <optional>

namespace orlu::lockdown_windows {

// The thread and process that created a window; both 0 when the window is unknown.
struct WindowThread {
    std::uint32_t thread_id = 0;
    std::uint32_t process_id = 0;
};

enum class Topmost : bool { No, Yes };
enum class Attach : bool { Detach, Attach };

class WatchState;

class WindowCalls : public virtual OwnProcess {
public:
    virtual bool is_window(WindowId window) = 0;
    virtual bool is_window_visible(WindowId window) = 0;
    virtual bool is_iconic(WindowId window) = 0;
    // DWMWA_CLOAKED read and non-zero; a failed read is not cloaked.
    virtual bool is_cloaked(WindowId window) = 0;
    // WS_EX_TOPMOST in the window's extended style.
    virtual bool has_topmost_style(WindowId window) = 0;
    virtual WindowId foreground_window() = 0;
    // GetAncestor with GA_ROOTOWNER.
    virtual WindowId root_owner(WindowId window) = 0;
    // The next window above in z-order (GW_HWNDPREV), 0 at the top.
    virtual WindowId window_above(WindowId window) = 0;
    virtual WindowThread window_thread(WindowId window) = 0;
    virtual std::optional<Rect> window_rect(WindowId window) = 0;

    // SetWindowDisplayAffinity and GetWindowDisplayAffinity.
    virtual CallResult<void> set_display_affinity(WindowId window, std::uint32_t affinity) = 0;
    virtual CallResult<std::uint32_t> display_affinity(WindowId window) = 0;

    // SetWindowPos into or out of the topmost band, without moving, sizing or activating.
    virtual CallResult<void> set_window_topmost(WindowId window, Topmost topmost) = 0;
    virtual void show_restored(WindowId window) = 0;
    virtual bool attach_thread_input(std::uint32_t from, std::uint32_t to, Attach attach) = 0;
    virtual void bring_to_top(WindowId window) = 0;
    virtual void set_foreground(WindowId window) = 0;

    // The foreground watch: the main thread's queue and the WinEvent hooks that fill it.
    virtual WatchState& watch_state() = 0;
    // A hook for one event, or none when Windows gave a null handle.
    virtual std::optional<std::uintptr_t> set_win_event_hook(std::uint32_t event) = 0;
    virtual void unhook_win_event(std::uintptr_t hook) = 0;
};

} // namespace orlu::lockdown_windows
