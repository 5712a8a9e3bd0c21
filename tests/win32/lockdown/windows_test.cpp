// Real windows under Wine: covers, window queries and a whole apply, tick and restore.
#include "fakes/log_capture.hpp"
#include "orlu/lockdown_windows/capture.hpp"
#include "orlu/lockdown_windows/displays.hpp"
#include "orlu/lockdown_windows/watch.hpp"
#include "orlu/lockdown_windows/win32.hpp"
#include "win32_helpers.hpp"

#include <cstdio>
#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

using testing::make_test_window;
using testing::pump_messages;

WindowId id(HWND window) {
    return reinterpret_cast<WindowId>(window);
}
HWND hwnd(WindowId window) {
    return reinterpret_cast<HWND>(window);
}

class RealWindows : public ::testing::Test {
protected:
    void SetUp() override {
        exam = make_test_window();
        ASSERT_NE(exam, nullptr);
        pump_messages(std::chrono::milliseconds(100));
    }
    void TearDown() override {
        if (IsWindow(exam))
            DestroyWindow(exam);
        pump_messages(std::chrono::milliseconds(20));
    }

    Machine& machine = win32_machine();
    HWND exam = nullptr;
};

TEST_F(RealWindows, MakeABlackCoverOverEveryOtherMonitor) {
    const auto monitors = machine.monitor_rects();
    ASSERT_TRUE(monitors);
    ASSERT_FALSE(monitors->empty());
    // A second, made-up monitor beside the real one gets the cover; the exam window's gets none.
    const Rect real = monitors->front();
    const Rect beside{real.right, real.top, real.right + 800, real.top + 600};
    auto covers = create_display_covers(machine, {real, beside}, real);
    ASSERT_TRUE(covers) << covers.error().text;
    ASSERT_EQ(covers->windows().size(), 1u);
    const HWND cover = hwnd(covers->windows()[0]);
    EXPECT_TRUE(covers_intact(machine, *covers));
    EXPECT_EQ(machine.window_rect(id(cover)), beside);
    wchar_t class_name[64] = {};
    GetClassNameW(cover, class_name, 64);
    EXPECT_EQ(std::wstring(class_name), L"KestrovaLockwayDisplayCover");
    const auto ex_style = GetWindowLongPtrW(cover, GWL_EXSTYLE);
    EXPECT_NE(ex_style & WS_EX_TOPMOST, 0);
    EXPECT_NE(ex_style & WS_EX_TOOLWINDOW, 0);
    EXPECT_NE(ex_style & WS_EX_NOACTIVATE, 0);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(cover, GWL_STYLE)) & (WS_POPUP | WS_VISIBLE),
              static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
    covers->destroy();
    EXPECT_FALSE(IsWindow(cover));
}

TEST_F(RealWindows, CoversIgnoreCloseRequestsAndAreNeverActivated) {
    const auto monitors = machine.monitor_rects().value();
    // Exam window "elsewhere": the real monitor itself is covered.
    auto covers = create_display_covers(machine, monitors, Rect{-10, -10, -1, -1}).value();
    ASSERT_FALSE(covers.windows().empty());
    const HWND cover = hwnd(covers.windows()[0]);
    pump_messages(std::chrono::milliseconds(50));
    EXPECT_EQ(SendMessageW(cover, WM_CLOSE, 0, 0), 0);
    pump_messages(std::chrono::milliseconds(50));
    EXPECT_TRUE(IsWindow(cover));
    EXPECT_EQ(SendMessageW(cover, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(cover),
                           MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);

    // A real click on the cover does not make it the foreground window.
    SetForegroundWindow(exam);
    pump_messages(std::chrono::milliseconds(50));
    const Rect area = machine.window_rect(id(cover)).value();
    SetCursorPos((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    INPUT click[2] = {};
    click[0].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].type = INPUT_MOUSE;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
    pump_messages(std::chrono::milliseconds(200));
    EXPECT_NE(GetForegroundWindow(), cover);
}

TEST_F(RealWindows, CoversAreNotIntactOnceOneIsHiddenOrDestroyed) {
    const Rect real = machine.monitor_rects().value().front();
    const Rect beside{real.right, real.top, real.right + 800, real.top + 600};
    const Rect below{real.left, real.bottom, real.left + 800, real.bottom + 600};
    auto covers = create_display_covers(machine, {real, beside, below}, real).value();
    ASSERT_EQ(covers.windows().size(), 2u);
    ShowWindow(hwnd(covers.windows()[1]), SW_HIDE);
    EXPECT_FALSE(covers_intact(machine, covers));
    ShowWindow(hwnd(covers.windows()[1]), SW_SHOWNOACTIVATE);
    EXPECT_TRUE(covers_intact(machine, covers));
    DestroyWindow(hwnd(covers.windows()[0]));
    EXPECT_FALSE(covers_intact(machine, covers));
    // The class registered earlier in this process is reused.
    auto again = create_display_covers(machine, {real, beside}, real);
    EXPECT_TRUE(again) << again.error().text;
}

TEST_F(RealWindows, AnswerTheWindowQueries) {
    EXPECT_TRUE(machine.is_window(id(exam)));
    EXPECT_TRUE(machine.is_window_visible(id(exam)));
    EXPECT_FALSE(machine.is_cloaked(id(exam)));
    EXPECT_EQ(machine.window_thread(id(exam)).process_id, GetCurrentProcessId());
    EXPECT_EQ(machine.window_thread(id(exam)).thread_id, GetCurrentThreadId());
    EXPECT_EQ(machine.root_owner(id(exam)), id(exam));
    EXPECT_EQ(machine.window_rect(id(exam)), (Rect{100, 100, 740, 580}));
    ASSERT_TRUE(set_topmost(machine, id(exam), Topmost::Yes));
    EXPECT_TRUE(machine.has_topmost_style(id(exam)));
    ASSERT_TRUE(set_topmost(machine, id(exam), Topmost::No));
    EXPECT_FALSE(machine.has_topmost_style(id(exam)));
    ShowWindow(exam, SW_MINIMIZE);
    EXPECT_TRUE(machine.is_iconic(id(exam)));
    // Taking the foreground restores a minimized window first.
    (void)take_foreground(machine, id(exam));
    EXPECT_FALSE(machine.is_iconic(id(exam)));
    DestroyWindow(exam);
    EXPECT_FALSE(machine.is_window(id(exam)));
}

TEST_F(RealWindows, SetAndRemoveTheWinEventHooks) {
    // Wine never delivers EVENT_SYSTEM_FOREGROUND; the fake machine covers what the procedure
    // does with it. Here only the hooks themselves are real.
    machine.watch_state().watch_on(id(exam));
    auto hooks = set_win_event_hooks(machine);
    ASSERT_TRUE(hooks) << hooks.error().text;
    EXPECT_EQ(hooks->hooks().size(), 2u);
    EXPECT_TRUE(machine.watch_state().is_on());
    hooks = Error{"released"};
    EXPECT_FALSE(machine.watch_state().is_on());
}

TEST_F(RealWindows, ALockdownAppliesTicksAndRestores) {
    orlu::testing::LogCapture log("orlu_lockdown_windows=info");
    auto lockdown = make_windows_lockdown(ReportOnly::Yes);
    const LockdownReport report = lockdown->apply(Win32Window{id(exam)});
    EXPECT_TRUE(report.measures.at(Measure::ShortcutInterception).is_applied())
        << report.measures.at(Measure::ShortcutInterception).reason();
    EXPECT_TRUE(report.measures.at(Measure::ClipboardCleared).is_applied())
        << report.measures.at(Measure::ClipboardCleared).reason();
    EXPECT_TRUE(report.measures.at(Measure::DisplayCover).is_applied())
        << report.measures.at(Measure::DisplayCover).reason();
    EXPECT_TRUE(report.measures.at(Measure::ProcessMonitor).is_applied());
    // Wine's display affinity is a stub: the measure is applied only where the affinity reads
    // back as excluded; the fake machine covers both roads.
    const Outcome capture = report.measures.at(Measure::CaptureExclusion);
    std::printf("capture exclusion on this system: %s\n", debug_form(capture).c_str());
    std::printf("foreground enforcement on this system: %s\n",
                debug_form(report.measures.at(Measure::ForegroundEnforcement)).c_str());
    EXPECT_TRUE(capture.is_applied() ||
                capture.reason().starts_with("the window's display affinity is") ||
                capture.reason().starts_with("SetWindowDisplayAffinity failed: "))
        << capture.reason();
    EXPECT_TRUE(report.signals.hypervisor_present.has_value());
    EXPECT_EQ(report.signals.remote_session, false);
    EXPECT_GE(report.signals.display_count, 1u);
    EXPECT_TRUE(machine.has_topmost_style(id(exam)));

    pump_messages(std::chrono::milliseconds(100));
    (void)lockdown->tick();
    (void)lockdown->tick();

    lockdown->restore();
    EXPECT_FALSE(machine.has_topmost_style(id(exam)));
    EXPECT_EQ(lockdown->report().measures.at(Measure::ShortcutInterception),
              Outcome::failed("the lockdown was restored"));
    const auto messages = log.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.front().starts_with("applied the Windows lockdown: LockdownReport { "));
    EXPECT_EQ(messages.back(), "restored the Windows lockdown");
}

TEST_F(RealWindows, ALockdownRefusesAWindowThatIsGone) {
    DestroyWindow(exam);
    auto lockdown = make_windows_lockdown(ReportOnly::Yes);
    const LockdownReport report = lockdown->apply(Win32Window{id(exam)});
    EXPECT_EQ(report.measures.at(Measure::CaptureExclusion),
              Outcome::failed("the exam window doesn't exist"));
}

} // namespace
} // namespace orlu::lockdown_windows
