#pragma once
// The Windows lockdown: applies the six Windows measures around the exam window, checks and
// repairs them once a second, turns what it notices into integrity events, and restores the
// machine. It belongs to the main thread alone.

#include "orlu/core/integrity_event.hpp"
#include "orlu/core/lockdown.hpp"
#include "orlu/lockdown_windows/displays.hpp"
#include "orlu/lockdown_windows/machine.hpp"
#include "orlu/lockdown_windows/processes.hpp"
#include "orlu/lockdown_windows/watch.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlu::lockdown_windows {

// Ticks between two reports of injected input.
inline constexpr std::uint32_t INJECTED_INPUT_TICKS = 60;
// The overlap, in pixels each way, from which a window above the exam window is an overlay.
inline constexpr std::int32_t OVERLAY_PIXELS = 8;

// Whether disallowed applications are closed or only reported.
enum class ReportOnly : bool { No, Yes };

class WindowsLockdown : public Lockdown {
public:
    WindowsLockdown(Machine& machine, ReportOnly report_only);
    ~WindowsLockdown() override;

    LockdownReport apply(ExamWindowHandle window) override;
    std::vector<IntegrityEvent> tick() override;
    [[nodiscard]] LockdownReport report() const override { return m_report; }
    void restore() override;
    std::vector<std::string> applications() override;

    [[nodiscard]] bool is_applied() const noexcept { return m_applied.has_value(); }

private:
    struct AppliedState {
        std::unique_ptr<KeyboardHook> keyboard_hook;
        std::vector<Rect> monitors;
        DisplayCovers covers;
        std::vector<std::uint32_t> overlay_pids;
        std::optional<WinEventHooks> win_event_hooks;
        std::optional<std::uint32_t> last_focus_pid;
        WindowId exam_window = 0;
        std::optional<Rect> exam_monitor;
        std::uint32_t injected_ticks = INJECTED_INPUT_TICKS;
        bool was_topmost = false;
    };

    LockdownReport refused(std::string_view reason);
    void drain_watch(AppliedState& state, std::vector<IntegrityEvent>& events);
    void check_capture(AppliedState& state, std::vector<IntegrityEvent>& events);
    void check_displays(std::vector<IntegrityEvent>& events);
    void check_covers(AppliedState& state, std::vector<IntegrityEvent>& events);
    void poll_foreground(AppliedState& state, std::vector<IntegrityEvent>& events);
    void check_overlays(AppliedState& state, std::vector<IntegrityEvent>& events);
    void check_keyboard(AppliedState& state, std::vector<IntegrityEvent>& events);
    void check_remote_session(std::vector<IntegrityEvent>& events);
    Result<void> retake_foreground(WindowId exam_window);

    Machine& m_machine;
    std::optional<AppliedState> m_applied;
    std::vector<IntegrityEvent> m_pending_events;
    LockdownReport m_report;
    ProcessMonitor m_processes;
};

} // namespace orlu::lockdown_windows
