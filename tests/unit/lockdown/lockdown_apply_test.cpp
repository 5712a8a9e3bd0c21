/*
 * Runs WindowsLockdown against a fake machine and checks the report, the machine's state and the
 * log after apply, along with what restore and tick do next. Applying gives each measure its own
 * outcome, so one failure doesn't stop the others, while an unusable window handle fails every
 * Windows measure. A second apply restores the first lockdown before it starts. Events found by
 * the scan at apply wait until the next tick hands them out.
 */
#include "lockdown_fixture.hpp"

namespace orlu::lockdown_windows {
namespace {

using testing::FakeMachine;

// at throws on a measure that is absent, so a gap in the report fails the test as well.
void expect_windows_measures(const LockdownReport& report, const Outcome& expected) {
    for (const Measure measure : WINDOWS_MEASURES)
        EXPECT_EQ(report.measures.at(measure), expected) << variant_name(measure);
    for (const Measure measure :
         {Measure::PresentationOptions, Measure::AssessmentMode, Measure::AssistantsOff})
        EXPECT_TRUE(report.measures.at(measure).is_unsupported()) << variant_name(measure);
    // Six Windows measures and the three unsupported ones make 9; a larger map would hold a
    // measure that neither loop looked at.
    EXPECT_EQ(report.measures.size(), 9u);
}

using WindowsLockdownBuilt = LockdownTest;
using WindowsLockdownApply = LockdownTest;

TEST_F(WindowsLockdownBuilt, ReportsEveryMeasureAsNotAppliedYet) {
    expect_windows_measures(lockdown->report(),
                            Outcome::failed("the lockdown hasn't been applied"));
    // Until apply has run, the signals keep their default values.
    EXPECT_EQ(lockdown->report().signals, Signals{});
}

TEST_F(WindowsLockdownApply, LocksAHealthyMachineAndSaysSo) {
    machine.hypervisor = true;
    const LockdownReport report = apply();
    expect_windows_measures(report, Outcome::applied());
    // In order: hypervisor present, virtual machine, remote session, display count, mirrored. A
    // hypervisor alone doesn't make the machine count as a virtual one.
    EXPECT_EQ(report.signals, (Signals{true, false, false, 1, false}));
    EXPECT_EQ(machine.windows[exam].affinity, 0x11u);
    EXPECT_TRUE(machine.windows[exam].topmost);
    EXPECT_EQ(machine.hook_threads_running, 1);
    EXPECT_FALSE(machine.clipboard_has_data);
    EXPECT_TRUE(machine.hooks_set());
    EXPECT_TRUE(machine.watch.is_on());
    EXPECT_EQ(
        log.lines(),
        std::vector<std::string>{
            "INFO  orlu_lockdown_windows::lockdown] applied the Windows lockdown: LockdownReport { "
            "measures: {CaptureExclusion: Applied, ForegroundEnforcement: Applied, "
            "ShortcutInterception: Applied, ProcessMonitor: Applied, PresentationOptions: "
            "Unsupported, ClipboardCleared: Applied, DisplayCover: Applied, AssessmentMode: "
            "Unsupported, AssistantsOff: Unsupported}, signals: Signals { hypervisor_present: "
            "Some(true), virtual_machine: Some(false), remote_session: Some(false), display_count: "
            "1, display_mirrored: Some(false) } }\n"});
    // The lockdown keeps the report, so it can be asked for again without another apply.
    EXPECT_EQ(lockdown->report(), report);
}

TEST_F(WindowsLockdownApply, RefusesAWindowThatDoesNotExist) {
    machine.destroy(exam);
    const LockdownReport report = apply();
    expect_windows_measures(report, Outcome::failed("the exam window doesn't exist"));
    EXPECT_EQ(report.signals, Signals{});
    // The window is checked before anything is changed: no hook thread starts and the clipboard
    // isn't opened.
    EXPECT_EQ(machine.hook_threads_started, 0);
    EXPECT_EQ(machine.open_calls, 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(lockdown->is_applied());
}

TEST_F(WindowsLockdownApply, RefusesAHandleOfAnotherPlatformAndResetsTheSignals) {
    (void)apply();
    (void)lockdown->tick();
    // Drops the first apply's lines, so the message expected below comes from the refused apply
    // restoring the earlier lockdown.
    log.clear();
    const LockdownReport report = lockdown->apply(OtherWindow{"gtk"});
    expect_windows_measures(report, Outcome::failed("the exam window isn't a Win32 window"));
    EXPECT_EQ(report.signals, Signals{});
    EXPECT_EQ(log.messages(), std::vector<std::string>{"restored the Windows lockdown"});
    // Even a refused handle ends the old lockdown, so its hook thread is gone.
    EXPECT_EQ(machine.hook_threads_running, 0);
}

TEST_F(WindowsLockdownApply, TwiceRestoresInBetween) {
    (void)apply();
    (void)apply();
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[0].starts_with("applied the Windows lockdown: "));
    EXPECT_EQ(messages[1], "restored the Windows lockdown");
    EXPECT_TRUE(messages[2].starts_with("applied the Windows lockdown: "));
    // Two threads started and one running show that the first was stopped, not left beside the
    // second.
    EXPECT_EQ(machine.hook_threads_started, 2);
    EXPECT_EQ(machine.hook_threads_running, 1);
}

TEST_F(WindowsLockdownApply, WritesEachFailureIntoItsMeasure) {
    machine.set_affinity_error = "Access is denied. (0x80070005)";
    // Another program holds the foreground and the switch away from it is refused; the tick at the
    // end then names it in FocusLost.
    machine.foreground = machine.add_app_window(30, "notepad.exe");
    machine.refuse_foreground = true;
    machine.keyboard_start_error = "SetWindowsHookExW failed: Access is denied. (0x80070005)";
    // -1 makes all five tries to open the clipboard fail.
    machine.failing_opens = -1;
    machine.exam_monitor_unknown = true;
    machine.snapshot_error = CallError{"CreateToolhelp32Snapshot", "0x80004005"};
    const LockdownReport report = apply();
    EXPECT_EQ(report.measures.at(Measure::CaptureExclusion),
              Outcome::failed("SetWindowDisplayAffinity failed: Access is denied. (0x80070005)"));
    EXPECT_EQ(report.measures.at(Measure::ForegroundEnforcement),
              Outcome::failed("Windows refused to give the exam window the foreground"));
    EXPECT_EQ(report.measures.at(Measure::ShortcutInterception),
              Outcome::failed(*machine.keyboard_start_error));
    EXPECT_EQ(report.measures.at(Measure::ClipboardCleared),
              Outcome::failed("OpenClipboard failed 5 times: Access is denied. (0x80070005)"));
    EXPECT_EQ(report.measures.at(Measure::DisplayCover),
              Outcome::failed("could not tell which display the exam window is on"));
    EXPECT_EQ(report.measures.at(Measure::ProcessMonitor),
              Outcome::failed("CreateToolhelp32Snapshot failed: 0x80004005"));
    // The four pauses lie between the five clipboard tries; the other failures add none.
    EXPECT_EQ(clock.sleeps(), 4);
    // Failures at apply are no MeasureLost; the tick records only whose the foreground is.
    EXPECT_EQ(lockdown->tick(), events({event::FocusLost{"notepad.exe"}}));
}

TEST_F(WindowsLockdownApply, ReadsTheMonitorFailureIntoTheCoverMeasure) {
    machine.monitors.reset();
    // With the paths known, the count would still come from them; without both readings it is 0
    // and mirroring is unknown.
    machine.display_paths.reset();
    const LockdownReport report = apply();
    EXPECT_EQ(report.measures.at(Measure::DisplayCover),
              Outcome::failed("EnumDisplayMonitors failed: 0x80004005"));
    EXPECT_EQ(report.signals.display_count, 0u);
    EXPECT_EQ(report.signals.display_mirrored, std::nullopt);
}

TEST_F(WindowsLockdownApply, GoesOnWithoutWinEventHooksAndWarns) {
    // One refused hook is enough to leave the watch off. The measure stays applied because the
    // foreground is still looked at on every tick.
    machine.failing_win_event_hooks = {EVENT_SYSTEM_FOREGROUND_ID};
    (void)apply();
    EXPECT_TRUE(log.contains(
        "foreground changes are only noticed every tick: SetWinEventHook failed for event 0x3"));
    EXPECT_FALSE(machine.watch.is_on());
    EXPECT_FALSE(machine.hooks_set());
    EXPECT_TRUE(outcome(Measure::ForegroundEnforcement).is_applied());
}

TEST_F(WindowsLockdownApply, HandsOutItsScanEventsAtTheFirstTick) {
    machine.add_process(50, "Zoom.exe");
    (void)apply();
    // Restoring doesn't drop the event already gathered; the next tick hands it out, once.
    lockdown->restore();
    EXPECT_EQ(lockdown->tick(), events({event::ProcessClosed{"Zoom.exe", true}}));
    EXPECT_TRUE(lockdown->tick().empty());
}

// An injection seen before apply doesn't count against the new lockdown, while the number of keys
// seen carries on.
TEST_F(WindowsLockdownApply, ClearsOnlyTheInjectedFlagOfTheKeyCounters) {
    machine.stats.injected_input_seen = true;
    machine.stats.keys_seen = 3;
    (void)apply();
    EXPECT_FALSE(machine.stats.injected_input_seen.load());
    EXPECT_EQ(machine.stats.keys_seen.load(), 3u);
}

TEST_F(WindowsLockdownApply, ListsTheRunningDisallowedApplications) {
    machine.add_process(60, "Zoom.exe").version["FileDescription"] = "Zoom Workplace";
    machine.add_process(61, "Teams.exe");
    // Zoom is listed by its FileDescription; Teams, which was given none, by its file name without
    // ".exe". Listing needs no apply and closes nothing.
    EXPECT_EQ(lockdown->applications(), (std::vector<std::string>{"Teams", "Zoom Workplace"}));
    EXPECT_TRUE(machine.terminate_attempts.empty());
}

TEST(WindowsLockdownReportOnly, ReportsWithoutClosing) {
    testing::FakeMachine machine;
    const WindowId exam = machine.add_exam_window();
    machine.add_process(50, "Zoom.exe");
    WindowsLockdown lockdown(machine, ReportOnly::Yes);
    (void)lockdown.apply(Win32Window{exam});
    // false marks a process that was found but left running. It is still there at the second tick,
    // yet it is reported only once.
    EXPECT_EQ(lockdown.tick(), events({event::ProcessClosed{"Zoom.exe", false}}));
    EXPECT_TRUE(lockdown.tick().empty());
    EXPECT_TRUE(machine.terminate_attempts.empty());
}

} // namespace
} // namespace orlu::lockdown_windows
