#pragma once
// The real machine: every operation of the interface is the Win32 call it names. The methods are
// defined in the module of their concern (capture, clipboard, displays, keyboard, processes,
// signals, watch).

#include "orlu/lockdown_windows/machine.hpp"

namespace orlu::lockdown_windows::win32 {

class Win32Machine final : public Machine {
public:
    std::uint32_t current_process_id() override;
    std::uint32_t current_thread_id() override;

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

    Result<void> set_display_affinity(WindowId window, std::uint32_t affinity) override;
    Result<std::uint32_t> display_affinity(WindowId window) override;

    Result<void> set_window_topmost(WindowId window, Topmost topmost) override;
    void show_restored(WindowId window) override;
    bool attach_thread_input(std::uint32_t from, std::uint32_t to, Attach attach) override;
    void bring_to_top(WindowId window) override;
    void set_foreground(WindowId window) override;

    WatchState& watch_state() override;
    std::optional<std::uintptr_t> set_win_event_hook(std::uint32_t event) override;
    void unhook_win_event(std::uintptr_t hook) override;

    Result<std::unique_ptr<KeyboardHook>> start_keyboard_hook() override;
    KeyboardStats& keyboard_stats() override;

    Result<void> open_clipboard() override;
    Result<void> empty_clipboard() override;
    Result<void> close_clipboard() override;

    Result<std::vector<Rect>> monitor_rects() override;
    std::optional<Rect> window_monitor_rect(WindowId window) override;
    std::optional<std::uint32_t> active_display_paths() override;
    Result<void> register_cover_class() override;
    Result<WindowId> create_cover_window(const Rect& monitor) override;
    Result<void> destroy_window(WindowId window) override;

    Result<std::vector<SnapshotEntry>> process_snapshot() override;
    std::optional<std::string> process_image_path(std::uint32_t pid) override;
    std::optional<std::string> version_string(const std::string& path,
                                              std::string_view name) override;
    Result<void> terminate_process(std::uint32_t pid) override;

    std::int32_t system_metric(SystemMetric metric) override;
    std::vector<std::string> read_bios_values() override;
    bool hypervisor_bit() override;
};

} // namespace orlu::lockdown_windows::win32
