/*
 * Keeps an in-memory model of windows, processes and devices and answers the lockdown's calls from
 * it. Windows live in one map with a separate stacking list; the display and process fakes inherit
 * that state virtually, so covers and application windows land among the same windows as the exam
 * window. A call typically counts itself, then checks the error a test has set, then the target's
 * existence, and only then changes state. Events run directly inside the test's own call, with no
 * threads or locks.
 */
#pragma once
// Stateful stand-ins for the Win32 operations the lockdown uses, one per concern as the machine's
// interfaces are: windows with their z-order, foreground and display affinity and the WinEvent
// watch; the keyboard hook's thread; the clipboard; monitors, display paths and covers; processes
// with their version strings; the machine signals. FakeMachine joins them. Tests set the machine
// up, let the lockdown act on it, and read back what changed and which calls were made.

#include "orlu/lockdown_windows/keyboard.hpp"
#include "orlu/lockdown_windows/machine.hpp"
#include "orlu/lockdown_windows/watch.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlu::testing {

namespace lw = orlu::lockdown_windows;

// The id and the stacking position are kept by FakeWindows, not here. The defaults describe an
// ordinary visible window that fills a 1920 by 1080 monitor.
struct FakeWindow {
    std::uint32_t pid = 0;
    std::uint32_t thread = 0;
    bool visible = true;
    bool iconic = false;
    bool cloaked = false;
    bool topmost = false;
    // None makes window_rect() return none, the same answer as for an unknown window.
    std::optional<lw::Rect> rect = lw::Rect{0, 0, 1920, 1080};
    // 0 means the window has no other owner; root_owner() then answers with the window's own id.
    lw::WindowId root_owner = 0;
    std::uint32_t affinity = 0;
    bool cover = false;
};

// Tied to its windows by pid alone: a process may have no window, or several, and
// terminate_process() uses the pid to find them.
struct FakeProcess {
    std::uint32_t pid = 0;
    std::string exe_name;
    // The default is filled in by add_process(); an entry pushed straight into `processes` has no
    // path until the test sets one.
    std::optional<std::string> image_path; // defaults to C:\Apps\<exe_name>
    // Keyed by the name that version_string() is asked for; a missing key reads as none.
    std::map<std::string, std::string> version;
    // The attempt is still recorded, but the process and its windows stay.
    bool terminate_fails = false;
    bool unopenable = false; // OpenProcess for queries fails
};

// Windows and capture: the windows with their z-order, foreground and display affinity, and the
// WinEvent hooks. The other fakes that make or close windows share it.
class FakeWindows : public virtual lw::WindowCalls {
public:
    // Carried by the exam window and by the covers, so code that compares a window's pid with
    // current_process_id() finds both to be its own.
    static constexpr std::uint32_t OWN_PID = 4242;
    static constexpr std::uint32_t OWN_THREAD = 1;

    // One machine, shared by the concerns that build on it: never copied or moved.
    FakeWindows() = default;
    FakeWindows(const FakeWindows&) = delete;
    FakeWindows& operator=(const FakeWindows&) = delete;

    // --- setting the machine up ---------------------------------------------------------------

    // A window on top of every other (the first added is at the bottom).
    lw::WindowId add_window(FakeWindow window) {
        // Ids only rise from 0x1000, so the id of a destroyed window is not handed out again, and
        // 0 stays free to mean "no window".
        const lw::WindowId id = m_next_window++;
        windows[id] = window;
        z_order.push_back(id);
        return id;
    }
    // Sets the foreground directly instead of through activate(), so no foreground event runs even
    // if the hook is already set.
    lw::WindowId add_exam_window() {
        FakeWindow window;
        window.pid = OWN_PID;
        window.thread = OWN_THREAD;
        const lw::WindowId id = add_window(window);
        foreground = id;
        return id;
    }
    // Moves a window below every other.
    void send_to_bottom(lw::WindowId window) {
        const auto at = std::find(z_order.begin(), z_order.end(), window);
        // Rotating keeps the order of the others: with [A, B, C], sending C to the bottom gives
        // [C, A, B]. An id that is not in the list changes nothing.
        if (at != z_order.end())
            std::rotate(z_order.begin(), at, at + 1);
    }
    // The map, the z-order and the foreground must be updated together, or the list would still
    // name a window that find() no longer knows. A lost foreground becomes 0; no other window is
    // promoted and no event runs.
    void destroy(lw::WindowId window) {
        windows.erase(window);
        z_order.erase(std::remove(z_order.begin(), z_order.end(), window), z_order.end());
        if (foreground == window)
            foreground = 0;
    }
    // Ordered by id, which is the order of creation, whatever the z-order is.
    std::vector<lw::WindowId> covers() const {
        std::vector<lw::WindowId> out;
        for (const auto& [id, window] : windows)
            if (window.cover)
                out.push_back(id);
        return out;
    }
    // Another application takes the foreground: Windows calls the WinEvent procedure when the
    // foreground hook is set.
    void activate(lw::WindowId window) {
        // Set before the handler runs, so that a handler asking for the foreground window gets the
        // new one. The knobs that refuse a change of foreground do not apply here; they act on
        // set_foreground().
        foreground = window;
        if (m_hooks.count(lw::EVENT_SYSTEM_FOREGROUND_ID) != 0)
            lw::on_foreground_event(*this, watch);
    }
    // Passes on the flag only while the desktop-switch hook is set; windows and foreground stay as
    // they were.
    void switch_desktop(bool secure) {
        if (m_hooks.count(lw::EVENT_SYSTEM_DESKTOPSWITCH_ID) != 0)
            lw::on_desktop_switch(watch, secure);
    }
    bool hooks_set() const { return !m_hooks.empty(); }

    // --- knobs (errors are the system error; the fake names the call) -------------------------

    lw::WindowId foreground = 0;
    // While a window of one of these processes holds the foreground, Windows refuses to give it
    // away.
    std::set<std::uint32_t> foreground_lockers;
    // The refusal is silent: set_foreground() returns nothing, so it shows only when the
    // foreground is read back.
    bool refuse_foreground = false;
    std::optional<std::string> set_affinity_error;
    std::optional<std::string> get_affinity_error;
    bool affinity_stub = false; // set succeeds but nothing changes, as under Wine
    std::optional<std::string> topmost_error;
    // Event ids whose hook cannot be set. Nothing is registered for them, so activate() or
    // switch_desktop() later reaches no handler for that event.
    std::set<std::uint32_t> failing_win_event_hooks;

    // --- state read back ----------------------------------------------------------------------

    std::map<lw::WindowId, FakeWindow> windows;
    std::vector<lw::WindowId> z_order; // bottom first
    lw::WatchState watch;
    // These count failed calls too, since each is raised before any check.
    int set_affinity_calls = 0, topmost_calls = 0, attach_calls = 0;

    // --- the interface ------------------------------------------------------------------------

    std::uint32_t current_process_id() override { return OWN_PID; }
    std::uint32_t current_thread_id() override { return OWN_THREAD; }

    bool is_window(lw::WindowId window) override { return windows.count(window) != 0; }
    bool is_window_visible(lw::WindowId window) override {
        const auto* w = find(window);
        return w != nullptr && w->visible;
    }
    bool is_iconic(lw::WindowId window) override {
        const auto* w = find(window);
        return w != nullptr && w->iconic;
    }
    bool is_cloaked(lw::WindowId window) override {
        const auto* w = find(window);
        return w != nullptr && w->cloaked;
    }
    bool has_topmost_style(lw::WindowId window) override {
        const auto* w = find(window);
        return w != nullptr && w->topmost;
    }
    lw::WindowId foreground_window() override { return foreground; }
    lw::WindowId root_owner(lw::WindowId window) override {
        const auto* w = find(window);
        // An owner id is returned as stored, without following it further: if A names B and B
        // names C, the answer for A is B.
        return w == nullptr ? 0 : (w->root_owner != 0 ? w->root_owner : window);
    }
    // The list runs from bottom to top, so the window above is the next element. With [0x1000,
    // 0x1001], 0x1000 gives 0x1001, while 0x1001, being on top, gives 0, as an unknown window
    // does.
    lw::WindowId window_above(lw::WindowId window) override {
        const auto at = std::find(z_order.begin(), z_order.end(), window);
        if (at == z_order.end() || at + 1 == z_order.end())
            return 0;
        return *(at + 1);
    }
    // The thread comes first and the process id second; an unknown window gives a default
    // WindowThread.
    lw::WindowThread window_thread(lw::WindowId window) override {
        const auto* w = find(window);
        return w == nullptr ? lw::WindowThread{} : lw::WindowThread{w->thread, w->pid};
    }
    std::optional<lw::Rect> window_rect(lw::WindowId window) override {
        const auto* w = find(window);
        return w == nullptr ? std::nullopt : w->rect;
    }

    lw::CallResult<void> set_display_affinity(lw::WindowId window,
                                              std::uint32_t affinity) override {
        ++set_affinity_calls;
        // The error a test sets wins over the check of the window, so it is reported even for an
        // id that does not exist.
        if (set_affinity_error)
            return lw::CallError{"SetWindowDisplayAffinity", *set_affinity_error};
        auto* w = find(window);
        if (w == nullptr)
            return lw::CallError{"SetWindowDisplayAffinity", INVALID_WINDOW};
        // With the stub on, the call reports success while the old value stays: asking for 17 on a
        // new window still reads back 0. A caller can notice this only through display_affinity().
        if (!affinity_stub)
            w->affinity = affinity;
        return {};
    }
    lw::CallResult<std::uint32_t> display_affinity(lw::WindowId window) override {
        if (get_affinity_error)
            return lw::CallError{"GetWindowDisplayAffinity", *get_affinity_error};
        const auto* w = find(window);
        if (w == nullptr)
            return lw::CallError{"GetWindowDisplayAffinity", INVALID_WINDOW};
        return w->affinity;
    }

    lw::CallResult<void> set_window_topmost(lw::WindowId window, lw::Topmost topmost) override {
        ++topmost_calls;
        if (topmost_error)
            return lw::CallError{"SetWindowPos", *topmost_error};
        auto* w = find(window);
        if (w == nullptr)
            return lw::CallError{"SetWindowPos", INVALID_WINDOW};
        // Changes the style flag alone. The window keeps its place in z_order, so window_above()
        // answers as before.
        w->topmost = topmost == lw::Topmost::Yes;
        return {};
    }
    // Clears only the minimized state: a hidden window stays hidden, and an unknown one is
    // ignored.
    void show_restored(lw::WindowId window) override {
        if (auto* w = find(window))
            w->iconic = false;
    }
    // Succeeds whatever the threads are, and counts calls of either lw::Attach value, so an attach
    // followed by its detach adds 2.
    bool attach_thread_input(std::uint32_t, std::uint32_t, lw::Attach) override {
        ++attach_calls;
        return true;
    }
    // Leaves z_order alone; a test that needs another order uses send_to_bottom() or the order of
    // adding.
    void bring_to_top(lw::WindowId) override {}
    void set_foreground(lw::WindowId window) override {
        if (refuse_foreground || find(window) == nullptr)
            return;
        // The process that holds the foreground now decides, not the one asking. With pid 77 in
        // foreground_lockers, requests fail while a window of 77 is in front, and succeed once
        // that window is destroyed, because the foreground is then 0 and find() gives null.
        if (const auto* current = find(foreground);
            current != nullptr && foreground_lockers.count(current->pid) != 0)
            return;
        // No foreground event runs here, unlike in activate(), so the lockdown's own change does
        // not call back into its handler.
        foreground = window;
    }

    lw::WatchState& watch_state() override { return watch; }
    std::optional<std::uintptr_t> set_win_event_hook(std::uint32_t event) override {
        if (failing_win_event_hooks.count(event) != 0)
            return std::nullopt;
        // One hook is kept per event: setting the same event again replaces the stored id, and the
        // earlier id then matches nothing in unhook_win_event().
        m_hooks[event] = m_next_hook;
        return m_next_hook++;
    }
    void unhook_win_event(std::uintptr_t hook) override {
        // The map is keyed by event while the caller holds the hook's id, hence the search by
        // value. It returns straight after the erase, which invalidates the iterator. An unknown
        // id is ignored.
        for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it) {
            if (it->second == hook) {
                m_hooks.erase(it);
                return;
            }
        }
    }

protected:
    static constexpr const char* INVALID_WINDOW = "Invalid window handle. (0x80070578)";

    // Null for an unknown id, including 0. The pointer stays valid while other windows come and
    // go, as map nodes do not move, but not after destroy() of this window.
    FakeWindow* find(lw::WindowId window) {
        const auto found = windows.find(window);
        return found == windows.end() ? nullptr : &found->second;
    }

private:
    lw::WindowId m_next_window = 0x1000;
    std::uintptr_t m_next_hook = 1;
    std::map<std::uint32_t, std::uintptr_t> m_hooks;
};

// The keyboard hook's thread: started, running and stopped, and the counters.
class FakeKeyboard : public virtual lw::KeyboardCalls {
public:
    // Used as it stands, with no call name added, unlike the errors of the other fakes.
    std::optional<std::string> keyboard_start_error; // a whole failure text
    lw::KeyboardStats stats;
    // Back to 0 once each hook handed out has been destroyed, which shows that the lockdown let go
    // of its hook; hook_threads_started does not fall.
    int hook_threads_running = 0;
    int hook_threads_started = 0;

    Result<std::unique_ptr<lw::KeyboardHook>> start_keyboard_hook() override {
        if (keyboard_start_error)
            return Error{*keyboard_start_error};
        ++hook_threads_started;
        ++hook_threads_running;
        return std::unique_ptr<lw::KeyboardHook>(std::make_unique<Hook>(*this));
    }
    lw::KeyboardStats& keyboard_stats() override { return stats; }

private:
    // Its lifetime stands for the running thread: start_keyboard_hook() counts it in and the
    // destructor counts it out. It refers back to the fake, so it must be destroyed before the
    // fake is.
    class Hook final : public lw::KeyboardHook {
    public:
        explicit Hook(FakeKeyboard& keyboard) : m_keyboard(keyboard) {}
        ~Hook() override { --m_keyboard.hook_threads_running; }

    private:
        FakeKeyboard& m_keyboard;
    };
};

// The clipboard: whether it holds data, and how often each call was made.
class FakeClipboard : public virtual lw::ClipboardCalls {
public:
    int failing_opens = 0; // OpenClipboard fails this many times first; -1: always
    // Only the text of the failure; whether opening fails at all is decided by failing_opens.
    std::optional<std::string> open_error = std::string("Access is denied. (0x80070005)");
    std::optional<std::string> empty_error;
    std::optional<std::string> close_error;
    bool clipboard_has_data = true;
    int open_calls = 0, empty_calls = 0, close_calls = 0;

    lw::CallResult<void> open_clipboard() override {
        ++open_calls;
        // open_calls already includes this call and is not reset. With failing_opens at 2, calls 1
        // and 2 fail and call 3 succeeds; raising it to 4 after that makes only call 4 fail.
        if (failing_opens < 0 || open_calls <= failing_opens)
            return lw::CallError{"OpenClipboard", open_error.value_or("")};
        return {};
    }
    // The data goes only on success. The order of open, empty and close is not enforced, so a test
    // checks it through the counters.
    lw::CallResult<void> empty_clipboard() override {
        ++empty_calls;
        if (empty_error)
            return lw::CallError{"EmptyClipboard", *empty_error};
        clipboard_has_data = false;
        return {};
    }
    lw::CallResult<void> close_clipboard() override {
        ++close_calls;
        if (close_error)
            return lw::CallError{"CloseClipboard", *close_error};
        return {};
    }
};

// Monitors, display paths and the covers, which are windows of this process.
class FakeDisplays : public virtual FakeWindows, public virtual lw::DisplayCalls {
public:
    // None makes monitor_rects() fail with monitors_error, whereas an empty list is a success that
    // reports no monitors.
    std::optional<std::vector<lw::Rect>> monitors =
        std::vector<lw::Rect>{lw::Rect{0, 0, 1920, 1080}};
    // What EnumDisplayMonitors fails with while `monitors` is none.
    lw::CallError monitors_error{"EnumDisplayMonitors", "0x80004005"};
    std::optional<std::uint32_t> display_paths = 1;
    // Makes window_monitor_rect() answer none for whichever window is asked about.
    bool exam_monitor_unknown = false;
    std::optional<lw::CallError> register_error;
    // Counts down with each cover made. At 1, the first creation succeeds and leaves 0, and
    // further ones fail until the test changes it. This lets a test break off halfway through
    // covering several monitors.
    int cover_creations_before_failure = -1; // -1: never fails
    std::optional<std::string> destroy_error;
    int register_calls = 0;

    lw::CallResult<std::vector<lw::Rect>> monitor_rects() override {
        if (!monitors)
            return monitors_error;
        return *monitors;
    }
    std::optional<lw::Rect> window_monitor_rect(lw::WindowId window) override {
        if (exam_monitor_unknown || !monitors || monitors->empty())
            return std::nullopt;
        const auto rect = window_rect(window);
        if (rect) {
            // The window's top-left corner picks the monitor. Right and bottom edges are
            // exclusive, so with two 1920-wide monitors side by side, a window at x = 1920 belongs
            // to the second alone.
            for (const auto& monitor : *monitors)
                if (rect->left >= monitor.left && rect->left < monitor.right &&
                    rect->top >= monitor.top && rect->top < monitor.bottom)
                    return monitor;
        }
        // Reached when the window has no rectangle or its corner lies on no monitor: the first
        // monitor is the answer.
        return monitors->front();
    }
    std::optional<std::uint32_t> active_display_paths() override { return display_paths; }
    lw::CallResult<void> register_cover_class() override {
        ++register_calls;
        if (register_error)
            return *register_error;
        return {};
    }
    lw::CallResult<lw::WindowId> create_cover_window(const lw::Rect& monitor) override {
        if (cover_creations_before_failure == 0)
            return lw::CallError{"CreateWindowExW",
                                 "Not enough memory resources are available. (0x80070008)"};
        if (cover_creations_before_failure > 0)
            --cover_creations_before_failure;
        FakeWindow window;
        window.pid = OWN_PID;
        window.thread = OWN_THREAD;
        window.topmost = true;
        window.cover = true;
        window.rect = monitor;
        // The new cover goes on top of the z-order, but the foreground stays where it was.
        return add_window(window);
    }
    lw::CallResult<void> destroy_window(lw::WindowId window) override {
        // A forced failure leaves the window in place, so covers() still lists it. Without one,
        // destroying the same id twice reports an invalid window the second time.
        if (destroy_error)
            return lw::CallError{"DestroyWindow", *destroy_error};
        if (find(window) == nullptr)
            return lw::CallError{"DestroyWindow", INVALID_WINDOW};
        destroy(window);
        return {};
    }
};

// Processes with their version strings; closing one also closes its windows.
class FakeProcesses : public virtual FakeWindows, public virtual lw::ProcessCalls {
public:
    // Another process with a window of its own, placed at the top of the z-order. By default it
    // touches the exam window's corner by 5 pixels each way, too little to count as an overlay.
    lw::WindowId add_app_window(std::uint32_t pid, std::string exe_name,
                                std::optional<lw::Rect> rect = lw::Rect{1915, 1075, 2400, 1400}) {
        // For a pid that already exists the name is ignored, so calling this again with the same
        // pid gives one process a further window.
        if (!find_process(pid))
            add_process(pid, std::move(exe_name));
        FakeWindow window;
        window.pid = pid;
        // Derived from the pid so that windows of one process share a thread: pid 7 gives thread
        // 70.
        window.thread = pid * 10;
        window.rect = rect;
        return add_window(window);
    }
    // The reference points into a vector: adding or terminating a process can invalidate it, so
    // set the fields up before the next such call. A repeated pid is not refused; find_process()
    // then returns the first.
    FakeProcess& add_process(std::uint32_t pid, std::string exe_name) {
        FakeProcess process;
        process.pid = pid;
        // Must come before the move below, which takes the text out of exe_name.
        process.image_path = "C:\\Apps\\" + exe_name;
        process.exe_name = std::move(exe_name);
        processes.push_back(std::move(process));
        return processes.back();
    }
    // A process that must exist.
    FakeProcess& process(std::uint32_t pid) {
        if (auto* found = find_process(pid))
            return *found;
        throw std::out_of_range("no such fake process");
    }
    FakeProcess* find_process(std::uint32_t pid) {
        for (auto& process : processes)
            if (process.pid == pid)
                return &process;
        return nullptr;
    }

    std::optional<lw::CallError> snapshot_error;
    std::vector<FakeProcess> processes;
    int image_path_calls = 0, version_calls = 0;
    std::vector<std::uint32_t> terminated;
    std::vector<std::uint32_t> terminate_attempts;

    lw::CallResult<std::vector<lw::SnapshotEntry>> process_snapshot() override {
        if (snapshot_error)
            return *snapshot_error;
        std::vector<lw::SnapshotEntry> entries;
        entries.reserve(processes.size());
        // Processes marked unopenable are listed as well; that mark affects only
        // process_image_path().
        for (const auto& process : processes)
            entries.push_back(lw::SnapshotEntry{process.exe_name, process.pid});
        return entries;
    }
    std::optional<std::string> process_image_path(std::uint32_t pid) override {
        ++image_path_calls;
        const auto* process = find_process(pid);
        // An unknown pid and an unopenable process look the same to the caller, and both calls are
        // counted.
        if (process == nullptr || process->unopenable)
            return std::nullopt;
        return process->image_path;
    }
    std::optional<std::string> version_string(const std::string& path,
                                              std::string_view name) override {
        ++version_calls;
        for (const auto& process : processes) {
            // Looked up by path, not by pid: the first process with this path decides, even when a
            // later one with the same path has the requested string.
            if (process.image_path == path) {
                const auto found = process.version.find(std::string(name));
                if (found != process.version.end())
                    return found->second;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    lw::CallResult<void> terminate_process(std::uint32_t pid) override {
        // Recorded before any check, while `terminated` is filled only on success; comparing the
        // two shows which attempts failed.
        terminate_attempts.push_back(pid);
        auto* process = find_process(pid);
        if (process == nullptr)
            return lw::CallError{"OpenProcess", "The parameter is incorrect. (0x80070057)"};
        if (process->terminate_fails)
            return lw::CallError{"TerminateProcess", "Access is denied. (0x80070005)"};
        terminated.push_back(pid);
        // The ids are collected first because destroy() erases from the map that the loop is
        // walking.
        std::vector<lw::WindowId> gone;
        for (const auto& [id, window] : windows)
            if (window.pid == pid)
                gone.push_back(id);
        for (const auto id : gone)
            destroy(id);
        // Removes each entry with this pid and shifts the later ones, so `process` must not be
        // used after this.
        processes.erase(std::remove_if(processes.begin(), processes.end(),
                                       [&](const FakeProcess& p) { return p.pid == pid; }),
                        processes.end());
        return {};
    }
};

// The machine signals' values.
class FakeSignals : public virtual lw::SignalCalls {
public:
    std::int32_t remote_session_metric = 0;
    std::int32_t remote_control_metric = 0;
    std::vector<std::string> bios = {"Contoso Ltd.", "Desk 5000", "Contoso BIOS"};
    bool hypervisor = false;

    std::int32_t system_metric(lw::SystemMetric metric) override {
        // Any metric other than RemoteSession is answered with the remote control value.
        return metric == lw::SystemMetric::RemoteSession ? remote_session_metric
                                                         : remote_control_metric;
    }
    std::vector<std::string> read_bios_values() override { return bios; }
    bool hypervisor_bit() override { return hypervisor; }
};

// The whole machine, as the lockdown sees it: every concern's fake, sharing one set of windows.
class FakeMachine : public lw::Machine,
                    public virtual FakeWindows,
                    public FakeKeyboard,
                    public FakeClipboard,
                    public FakeDisplays,
                    public FakeProcesses,
                    public FakeSignals {};

} // namespace orlu::testing
