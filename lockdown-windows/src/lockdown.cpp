#include "orlu/lockdown_windows/lockdown.hpp"

#include "orlu/base/log.hpp"
#include "orlu/lockdown_windows/capture.hpp"
#include "orlu/lockdown_windows/clipboard.hpp"
#include "orlu/lockdown_windows/keyboard.hpp"
#include "orlu/lockdown_windows/signals.hpp"

#include <algorithm>
#include <limits>

namespace orlu::lockdown_windows {
namespace {

// A z-order walk visits at most this many windows, so that a window list changing under the walk
// cannot keep the main thread in it.
constexpr int MAX_WINDOWS_ABOVE = 10'000;

Outcome outcome_of(const Result<void>& result) {
    return result ? Outcome::applied() : Outcome::failed(result.error().text);
}

Result<void> as_result(const Error& error) {
    return Error{error.text};
}

LockdownReport report_with_windows_measures(std::string_view reason) {
    LockdownReport report = fresh_report();
    for (const Measure measure : WINDOWS_MEASURES)
        report.measures.insert_or_assign(measure, Outcome::failed(std::string(reason)));
    return report;
}

std::int64_t overlap(std::int32_t low_a, std::int32_t high_a, std::int32_t low_b,
                     std::int32_t high_b) {
    return static_cast<std::int64_t>(std::min(high_a, high_b)) - std::max(low_a, low_b);
}

} // namespace

WindowsLockdown::WindowsLockdown(Machine& machine, ReportOnly report_only)
    : m_machine(machine), m_report(report_with_windows_measures(REASON_NOT_APPLIED)) {
    m_processes.report_only = report_only == ReportOnly::Yes;
}

WindowsLockdown::~WindowsLockdown() {
    try {
        restore();
    } catch (...) {
        // Only running out of memory gets here; the resources still release themselves below.
    }
}

LockdownReport WindowsLockdown::refused(std::string_view reason) {
    m_report = report_with_windows_measures(reason);
    return m_report;
}

LockdownReport WindowsLockdown::apply(ExamWindowHandle window) {
    restore();
    const auto* win32 = std::get_if<Win32Window>(&window);
    if (win32 == nullptr)
        return refused(REASON_NOT_WIN32);
    const WindowId hwnd = win32->hwnd;
    if (!m_machine.is_window(hwnd))
        return refused(REASON_NO_WINDOW);

    LockdownReport report = fresh_report();
    report.measures.insert_or_assign(Measure::CaptureExclusion,
                                     outcome_of(exclude_from_capture(m_machine, hwnd)));

    const bool was_topmost = m_machine.has_topmost_style(hwnd);
    auto foreground = set_topmost(m_machine, hwnd, Topmost::Yes);
    if (foreground)
        foreground = take_foreground(m_machine, hwnd);
    report.measures.insert_or_assign(Measure::ForegroundEnforcement, outcome_of(foreground));

    std::unique_ptr<KeyboardHook> keyboard_hook;
    if (auto started = m_machine.start_keyboard_hook(); started) {
        keyboard_hook = std::move(*started);
        report.measures.insert_or_assign(Measure::ShortcutInterception, Outcome::applied());
    } else {
        report.measures.insert_or_assign(Measure::ShortcutInterception,
                                         Outcome::failed(started.error().text));
    }

    report.measures.insert_or_assign(Measure::ClipboardCleared,
                                     outcome_of(clear_clipboard(m_machine)));

    std::vector<Rect> monitors;
    DisplayCovers covers;
    auto read_monitors = m_machine.monitor_rects();
    const std::optional<Rect> exam_monitor = m_machine.window_monitor_rect(hwnd);
    if (!read_monitors) {
        report.measures.insert_or_assign(Measure::DisplayCover,
                                         Outcome::failed(read_monitors.error().text()));
    } else {
        monitors = std::move(*read_monitors);
        auto made = create_display_covers(m_machine, monitors, exam_monitor);
        if (made) {
            covers = std::move(*made);
            report.measures.insert_or_assign(Measure::DisplayCover, Outcome::applied());
        } else {
            report.measures.insert_or_assign(Measure::DisplayCover,
                                             Outcome::failed(made.error().text));
        }
    }

    report.signals.hypervisor_present = m_machine.hypervisor_bit();
    report.signals.virtual_machine = virtual_machine(m_machine);
    report.signals.remote_session = remote_session(m_machine);
    report.signals.display_count = count_displays(m_machine);
    report.signals.display_mirrored = displays_mirrored(m_machine);

    m_machine.watch_state().watch_on(hwnd);
    std::optional<WinEventHooks> win_event_hooks;
    if (auto hooks = set_win_event_hooks(m_machine); hooks)
        win_event_hooks.emplace(std::move(*hooks));
    else
        ORLU_WARN(LOCKDOWN_TARGET, "foreground changes are only noticed every tick: {}",
                  hooks.error().text);

    m_report = std::move(report);
    AppliedState& state = m_applied.emplace();
    state.keyboard_hook = std::move(keyboard_hook);
    state.monitors = std::move(monitors);
    state.covers = std::move(covers);
    state.win_event_hooks = std::move(win_event_hooks);
    state.exam_window = hwnd;
    state.exam_monitor = exam_monitor;
    state.injected_ticks = INJECTED_INPUT_TICKS;
    state.was_topmost = was_topmost;

    m_machine.keyboard_stats().injected_input_seen.store(false);

    scan_processes(m_machine, m_processes, m_report, m_pending_events);
    ORLU_INFO(LOCKDOWN_TARGET, "applied the Windows lockdown: {}", debug_form(m_report));
    return m_report;
}

std::vector<IntegrityEvent> WindowsLockdown::tick() {
    std::vector<IntegrityEvent> events;
    events.swap(m_pending_events);
    if (!m_applied)
        return events;
    AppliedState& state = *m_applied;

    if (!m_machine.is_window(state.exam_window)) {
        const Error gone{std::string(REASON_WINDOW_GONE)};
        update_measure(m_report, Measure::CaptureExclusion, as_result(gone), events);
        update_measure(m_report, Measure::ForegroundEnforcement, as_result(gone), events);
        scan_processes(m_machine, m_processes, m_report, events);
        check_remote_session(events);
        return events;
    }

    if (state.win_event_hooks)
        drain_watch(state, events);
    check_capture(state, events);
    scan_processes(m_machine, m_processes, m_report, events);
    check_displays(events);
    check_covers(state, events);
    poll_foreground(state, events);
    check_overlays(state, events);
    check_keyboard(state, events);
    check_remote_session(events);
    return events;
}

void WindowsLockdown::drain_watch(AppliedState& state, std::vector<IntegrityEvent>& events) {
    WatchState& watch = m_machine.watch_state();
    if (!watch.enter())
        return;
    std::vector<WatchItem> items = watch.drain();
    watch.leave();
    for (const WatchItem& item : items) {
        if (const auto* desktop = std::get_if<DesktopSwitch>(&item)) {
            if (desktop->secure)
                events.push_back(event::ExamInterrupted{InterruptionReason::SecureScreen});
            else
                events.push_back(event::ExamResumed{InterruptionReason::SecureScreen});
        } else {
            const std::uint32_t pid = std::get<Foreground>(item).pid;
            if (state.last_focus_pid != pid) {
                events.push_back(event::FocusLost{application_name(m_machine, pid)});
                state.last_focus_pid = pid;
            }
        }
    }
}

void WindowsLockdown::check_capture(AppliedState& state, std::vector<IntegrityEvent>& events) {
    auto checked = check_capture_exclusion(m_machine, state.exam_window);
    update_measure(m_report, Measure::CaptureExclusion, checked, events);
    if (!checked)
        update_measure(m_report, Measure::CaptureExclusion,
                       exclude_from_capture(m_machine, state.exam_window), events);
}

void WindowsLockdown::check_displays(std::vector<IntegrityEvent>& events) {
    const std::size_t count = count_displays(m_machine);
    if (count != m_report.signals.display_count) {
        events.push_back(event::DisplayCountChanged{count});
        m_report.signals.display_count = count;
    }
    const std::optional<bool> mirrored = displays_mirrored(m_machine);
    if (!mirrored) {
        m_report.signals.display_mirrored.reset();
    } else if (m_report.signals.display_mirrored != mirrored) {
        events.push_back(event::DisplayMirroringChanged{*mirrored});
        m_report.signals.display_mirrored = mirrored;
    }
}

void WindowsLockdown::check_covers(AppliedState& state, std::vector<IntegrityEvent>& events) {
    if (!covers_intact(m_machine, state.covers))
        update_measure(m_report, Measure::DisplayCover, Error{std::string(COVER_CLOSED)}, events);
    auto monitors = m_machine.monitor_rects();
    if (!monitors) {
        update_measure(m_report, Measure::DisplayCover, Error{monitors.error().text()}, events);
        return;
    }
    const std::optional<Rect> exam_monitor = m_machine.window_monitor_rect(state.exam_window);
    if (*monitors == state.monitors && exam_monitor == state.exam_monitor &&
        display_cover_applied(m_report))
        return;
    state.covers.destroy();
    auto made = create_display_covers(m_machine, *monitors, exam_monitor);
    if (made) {
        state.covers = std::move(*made);
        update_measure(m_report, Measure::DisplayCover, Result<void>{}, events);
    } else {
        update_measure(m_report, Measure::DisplayCover, Error{made.error().text}, events);
    }
    state.monitors = std::move(*monitors);
    state.exam_monitor = exam_monitor;
}

Result<void> WindowsLockdown::retake_foreground(WindowId exam_window) {
    ORLU_TRY(set_topmost(m_machine, exam_window, Topmost::Yes));
    return take_foreground(m_machine, exam_window);
}

void WindowsLockdown::poll_foreground(AppliedState& state, std::vector<IntegrityEvent>& events) {
    const WindowId exam = state.exam_window;
    const WindowId foreground = m_machine.foreground_window();
    if (foreground == 0) {
        if (auto taken = take_foreground(m_machine, exam); !taken)
            ORLU_DEBUG(LOCKDOWN_TARGET,
                       "no window has the foreground and the exam window couldn't take it: {}",
                       taken.error().text);
        return;
    }
    const std::uint32_t pid = m_machine.window_thread(foreground).process_id;
    if (foreground == exam || m_machine.root_owner(foreground) == exam ||
        pid == m_machine.current_process_id()) {
        state.last_focus_pid.reset();
        const Result<void> topmost = m_machine.has_topmost_style(exam)
                                         ? Result<void>{}
                                         : set_topmost(m_machine, exam, Topmost::Yes);
        update_measure(m_report, Measure::ForegroundEnforcement, topmost, events);
        return;
    }
    if (state.last_focus_pid != pid) {
        events.push_back(event::FocusLost{application_name(m_machine, pid)});
        state.last_focus_pid = pid;
    }
    auto result = retake_foreground(exam);
    if (!result) {
        const auto file_name = process_file_name(m_machine, pid);
        if (file_name && is_shell_host(*file_name) && m_machine.terminate_process(pid))
            result = retake_foreground(exam);
    }
    if (result)
        state.last_focus_pid.reset();
    update_measure(m_report, Measure::ForegroundEnforcement, result, events);
}

void WindowsLockdown::check_overlays(AppliedState& state, std::vector<IntegrityEvent>& events) {
    std::vector<std::uint32_t> pids;
    const WindowId exam = state.exam_window;
    if (const auto exam_rect = m_machine.window_rect(exam)) {
        const std::uint32_t own_pid = m_machine.current_process_id();
        WindowId window = m_machine.window_above(exam);
        for (int visited = 0; window != 0 && visited < MAX_WINDOWS_ABOVE;
             ++visited, window = m_machine.window_above(window)) {
            if (!m_machine.is_window_visible(window) || m_machine.is_iconic(window) ||
                m_machine.is_cloaked(window))
                continue;
            const auto rect = m_machine.window_rect(window);
            if (!rect ||
                overlap(rect->left, rect->right, exam_rect->left, exam_rect->right) <
                    OVERLAY_PIXELS ||
                overlap(rect->top, rect->bottom, exam_rect->top, exam_rect->bottom) <
                    OVERLAY_PIXELS)
                continue;
            const std::uint32_t pid = m_machine.window_thread(window).process_id;
            if (pid == own_pid || std::find(pids.begin(), pids.end(), pid) != pids.end())
                continue;
            pids.push_back(pid);
        }
    }
    for (const std::uint32_t pid : pids) {
        if (std::find(state.overlay_pids.begin(), state.overlay_pids.end(), pid) ==
            state.overlay_pids.end())
            events.push_back(event::OverlayShown{application_name(m_machine, pid)});
    }
    state.overlay_pids = std::move(pids);
}

void WindowsLockdown::check_keyboard(AppliedState& state, std::vector<IntegrityEvent>& events) {
    KeyboardStats& stats = m_machine.keyboard_stats();
    if (state.injected_ticks < std::numeric_limits<std::uint32_t>::max())
        ++state.injected_ticks;
    if (state.injected_ticks >= INJECTED_INPUT_TICKS && stats.injected_input_seen.exchange(false)) {
        events.push_back(event::InjectedInput{});
        state.injected_ticks = 0;
    }
    const std::uint32_t seen = stats.keys_seen.exchange(0);
    const std::uint32_t swallowed = stats.keys_swallowed.exchange(0);
    const std::uint32_t last = stats.last_swallowed_key.load();
    if (seen != 0)
        ORLU_DEBUG(LOCKDOWN_TARGET,
                   "the keyboard hook saw {} key event(s) and swallowed {}, the last {:#04x}", seen,
                   swallowed, last);
}

void WindowsLockdown::check_remote_session(std::vector<IntegrityEvent>& events) {
    const bool remote = remote_session(m_machine);
    if (m_report.signals.remote_session != remote) {
        events.push_back(event::RemoteSessionChanged{remote});
        m_report.signals.remote_session = remote;
    }
}

void WindowsLockdown::restore() {
    if (!m_applied)
        return;
    AppliedState state = std::move(*m_applied);
    m_applied.reset();

    state.win_event_hooks.reset();
    state.keyboard_hook.reset();
    state.covers.destroy();
    if (m_machine.is_window(state.exam_window)) {
        allow_capture(m_machine, state.exam_window);
        if (!state.was_topmost) {
            if (auto ordinary = set_topmost(m_machine, state.exam_window, Topmost::No); !ordinary)
                ORLU_WARN(LOCKDOWN_TARGET, "could not make the window an ordinary window again: {}",
                          ordinary.error().text);
        }
    }
    if (auto cleared = clear_clipboard(m_machine); !cleared)
        ORLU_WARN(LOCKDOWN_TARGET, "could not empty the clipboard while restoring: {}",
                  cleared.error().text);
    for (const Measure measure : WINDOWS_MEASURES)
        m_report.measures.insert_or_assign(measure, Outcome::failed(std::string(REASON_RESTORED)));
    ORLU_INFO(LOCKDOWN_TARGET, "restored the Windows lockdown");
}

std::vector<std::string> WindowsLockdown::applications() {
    return lockdown_windows::applications(m_machine, m_processes.disallowed);
}

} // namespace orlu::lockdown_windows
