#pragma once
// The real machine: every operation of the interfaces is the Win32 call it names. Each concern's
// calls are one class, defined in the module of that concern (capture and watch, keyboard,
// clipboard, displays, processes, signals); the machine joins them.

#include "orlu/lockdown_windows/machine.hpp"

namespace orlu::lockdown_windows::win32 {

class Win32Windows : public virtual WindowCalls {
public:
    bool is_window(WindowId window) override;
    bool is_window_visible(WindowId window) override;
    bool is_iconic(WindowId window) override;
    bool is_cloaked(WindowId window) override;
    bool has_topmost_style(WindowId window) override;
    WindowId foreground_window() override;
    WindowId root_owner(WindowId window) override;
    WindowId window_above(WindowId window) override;
    WindowThread window_thread(WindowId window) override;
    std::optional<Rect> window_rect(WindowId window) override;

    CallResult<void> set_display_affinity(WindowId window, std::uint32_t affinity) override;
    CallResult<std::uint32_t> display_affinity(WindowId window) override;

    CallResult<void> set_window_topmost(WindowId window, Topmost topmost) override;
    void show_restored(WindowId window) override;
    bool attach_thread_input(std::uint32_t from, std::uint32_t to, Attach attach) override;
    void bring_to_top(WindowId window) override;
    void set_foreground(WindowId window) override;

    WatchState& watch_state() override;
    std::optional<std::uintptr_t> set_win_event_hook(std::uint32_t event) override;
    void unhook_win_event(std::uintptr_t hook) override;
};

class Win32Keyboard : public virtual KeyboardCalls {
public:
    Result<std::unique_ptr<KeyboardHook>> start_keyboard_hook() override;
    KeyboardStats& keyboard_stats() override;
};

class Win32Clipboard : public virtual ClipboardCalls {
public:
    CallResult<void> open_clipboard() override;
    CallResult<void> empty_clipboard() override;
    CallResult<void> close_clipboard() override;
};

class Win32Displays : public virtual DisplayCalls {
public:
    CallResult<std::vector<Rect>> monitor_rects() override;
    std::optional<Rect> window_monitor_rect(WindowId window) override;
    std::optional<std::uint32_t> active_display_paths() override;
    CallResult<void> register_cover_class() override;
    CallResult<WindowId> create_cover_window(const Rect& monitor) override;
    CallResult<void> destroy_window(WindowId window) override;
};

class Win32Processes : public virtual ProcessCalls {
public:
    CallResult<std::vector<SnapshotEntry>> process_snapshot() override;
    std::optional<std::string> process_image_path(std::uint32_t pid) override;
    std::optional<std::string> version_string(const std::string& path,
                                              std::string_view name) override;
    CallResult<void> terminate_process(std::uint32_t pid) override;
};

class Win32Signals : public virtual SignalCalls {
public:
    std::int32_t system_metric(SystemMetric metric) override;
    std::vector<std::string> read_bios_values() override;
    bool hypervisor_bit() override;
};

class Win32Machine final : public Machine,
                           public Win32Windows,
                           public Win32Keyboard,
                           public Win32Clipboard,
                           public Win32Displays,
                           public Win32Processes,
                           public Win32Signals {
public:
    std::uint32_t current_process_id() override;
    std::uint32_t current_thread_id() override;
};

// The error of the call that just failed: its name and the thread's last error.
CallError last_call_error(std::string_view function);

} // namespace orlu::lockdown_windows::win32
