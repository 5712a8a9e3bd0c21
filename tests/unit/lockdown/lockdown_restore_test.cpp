#include "lockdown_fixture.hpp"

namespace orlu::lockdown_windows {
namespace {

using testing::FakeMachine;

constexpr Rect LEFT{0, 0, 1920, 1080};
constexpr Rect RIGHT{1920, 0, 3840, 1080};

using WindowsLockdownRestore = LockdownTest;

TEST_F(WindowsLockdownRestore, UndoesEveryMeasureOnce) {
    machine.monitors = std::vector<Rect>{LEFT, RIGHT};
    (void)apply();
    machine.clipboard_has_data = true;
    const Signals signals = lockdown->report().signals;
    log.clear();
    lockdown->restore();
    EXPECT_FALSE(machine.hooks_set());
    EXPECT_FALSE(machine.watch.is_on());
    EXPECT_EQ(machine.hook_threads_running, 0);
    EXPECT_TRUE(machine.covers().empty());
    EXPECT_EQ(machine.windows[exam].affinity, 0u);
    EXPECT_FALSE(machine.windows[exam].topmost);
    EXPECT_FALSE(machine.clipboard_has_data);
    for (const Measure measure : WINDOWS_MEASURES)
        EXPECT_EQ(outcome(measure), Outcome::failed("the lockdown was restored"));
    EXPECT_TRUE(outcome(Measure::AssistantsOff).is_unsupported());
    EXPECT_EQ(lockdown->report().signals, signals);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "INFO  orlu_lockdown_windows::lockdown] restored the Windows lockdown\n"});
}

TEST_F(WindowsLockdownRestore, DoesNothingTheSecondTime) {
    (void)apply();
    lockdown->restore();
    log.clear();
    const int opens = machine.open_calls;
    const int affinity_calls = machine.set_affinity_calls;
    const int topmost_calls = machine.topmost_calls;
    lockdown->restore();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(machine.open_calls, opens);
    EXPECT_EQ(machine.set_affinity_calls, affinity_calls);
    EXPECT_EQ(machine.topmost_calls, topmost_calls);
}

TEST_F(WindowsLockdownRestore, DoesNothingWhenNeverApplied) {
    lockdown->restore();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(machine.open_calls, 0);
    for (const Measure measure : WINDOWS_MEASURES)
        EXPECT_EQ(outcome(measure), Outcome::failed("the lockdown hasn't been applied"));
}

TEST_F(WindowsLockdownRestore, TouchesNoWindowThatIsGone) {
    machine.monitors = std::vector<Rect>{LEFT, RIGHT};
    (void)apply();
    machine.destroy(exam);
    const int affinity_calls = machine.set_affinity_calls;
    const int topmost_calls = machine.topmost_calls;
    const int opens = machine.open_calls;
    lockdown->restore();
    EXPECT_EQ(machine.set_affinity_calls, affinity_calls);
    EXPECT_EQ(machine.topmost_calls, topmost_calls);
    EXPECT_FALSE(machine.hooks_set());
    EXPECT_EQ(machine.hook_threads_running, 0);
    EXPECT_TRUE(machine.covers().empty());
    EXPECT_EQ(machine.open_calls, opens + 1);
}

TEST_F(WindowsLockdownRestore, LeavesAWindowThatWasTopmostBeforeTopmost) {
    machine.windows[exam].topmost = true;
    (void)apply();
    lockdown->restore();
    EXPECT_TRUE(machine.windows[exam].topmost);
}

TEST_F(WindowsLockdownRestore, WarnsAboutWhatItCannotUndo) {
    (void)apply();
    machine.set_affinity_error = "Access is denied. (0x80070005)";
    machine.topmost_error = "Access is denied. (0x80070005)";
    machine.failing_opens = -1;
    log.clear();
    lockdown->restore();
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "WARN  orlu_lockdown_windows::win32::capture] could not let the window be captured "
            "again: Access is denied. (0x80070005)\n",
            "WARN  orlu_lockdown_windows::lockdown] could not make the window an ordinary window "
            "again: SetWindowPos failed: Access is denied. (0x80070005)\n",
            "WARN  orlu_lockdown_windows::lockdown] could not empty the clipboard while restoring: "
            "OpenClipboard failed 5 times: Access is denied. (0x80070005)\n",
            "INFO  orlu_lockdown_windows::lockdown] restored the Windows lockdown\n"}));
    EXPECT_FALSE(lockdown->is_applied());
}

TEST_F(WindowsLockdownRestore, DropsWhatTheWatchHadQueued) {
    (void)apply();
    machine.switch_desktop(true);
    lockdown->restore();
    EXPECT_TRUE(lockdown->tick().empty());
}

TEST_F(WindowsLockdownRestore, KeepsTheProcessMonitorsMemoryForTheNextApply) {
    machine.add_process(40, "Zoom.exe").terminate_fails = true;
    (void)apply();
    EXPECT_EQ(lockdown->tick(), events({event::ProcessClosed{"Zoom.exe", false}}));
    lockdown->restore();
    (void)apply();
    EXPECT_TRUE(lockdown->tick().empty());
}

TEST(WindowsLockdownDestruction, RestoresFirst) {
    testing::ManualClock clock;
    testing::LogCapture log;
    FakeMachine machine;
    const WindowId exam = machine.add_exam_window();
    {
        WindowsLockdown lockdown(machine, ReportOnly::No);
        (void)lockdown.apply(Win32Window{exam});
        machine.clipboard_has_data = true;
    }
    EXPECT_EQ(machine.hook_threads_running, 0);
    EXPECT_FALSE(machine.hooks_set());
    EXPECT_FALSE(machine.clipboard_has_data);
    EXPECT_EQ(machine.windows[exam].affinity, 0u);
    EXPECT_TRUE(log.contains("restored the Windows lockdown"));
}

} // namespace
} // namespace orlu::lockdown_windows
