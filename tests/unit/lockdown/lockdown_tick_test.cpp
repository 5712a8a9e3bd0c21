#include "lockdown_fixture.hpp"

namespace orlu::lockdown_windows {
namespace {

using testing::FakeMachine;
using testing::FakeWindow;

constexpr Rect LEFT{0, 0, 1920, 1080};
constexpr Rect RIGHT{1920, 0, 3840, 1080};

class WindowsLockdownTick : public LockdownTest {
protected:
    void SetUp() override {
        (void)apply();
        ASSERT_TRUE(lockdown->tick().empty());
        log.clear();
    }
};

TEST_F(WindowsLockdownTick, HandsOutNothingOnAQuietMachine) {
    EXPECT_TRUE(ticks(5).empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(WindowsLockdownNotApplied, TickHandsOutNothing) {
    FakeMachine machine;
    WindowsLockdown lockdown(machine, ReportOnly::No);
    EXPECT_TRUE(lockdown.tick().empty());
}

TEST_F(WindowsLockdownTick, RecordsFocusLostOncePerProcess) {
    const WindowId notepad = machine.add_app_window(70, "notepad.exe");
    machine.refuse_foreground = true;
    machine.activate(notepad); // the watch queues it, the retake fails
    EXPECT_EQ(lockdown->tick(), events({event::FocusLost{"notepad.exe"},
                                        event::MeasureLost{Measure::ForegroundEnforcement,
                                                           "Windows refused to give the exam "
                                                           "window the foreground"}}));
    machine.activate(notepad);
    EXPECT_TRUE(lockdown->tick().empty());
    machine.refuse_foreground = false;
    EXPECT_TRUE(lockdown->tick().empty()); // the poll takes it back
    EXPECT_EQ(machine.foreground, exam);
    EXPECT_TRUE(outcome(Measure::ForegroundEnforcement).is_applied());
    machine.activate(notepad);
    EXPECT_EQ(lockdown->tick(), events({event::FocusLost{"notepad.exe"}}));
}

TEST_F(WindowsLockdownTick, NamesAProcessWhoseImageCannotBeRead) {
    const WindowId other = machine.add_app_window(71, "secret.exe");
    machine.process(71).unopenable = true;
    machine.activate(other);
    EXPECT_EQ(lockdown->tick(), events({event::FocusLost{"process 71"}}));
}

TEST_F(WindowsLockdownTick, PollsTheForegroundWhenTheHooksFailed) {
    lockdown->restore();
    machine.failing_win_event_hooks = {EVENT_SYSTEM_DESKTOPSWITCH_ID};
    (void)apply();
    (void)lockdown->tick();
    machine.activate(machine.add_app_window(72, "notepad.exe"));
    EXPECT_EQ(lockdown->tick(), events({event::FocusLost{"notepad.exe"}}));
    EXPECT_EQ(machine.foreground, exam);
}

TEST_F(WindowsLockdownTick, RecordsNothingForTheLeaveDialog) {
    FakeWindow dialog;
    dialog.pid = FakeMachine::OWN_PID;
    dialog.root_owner = exam;
    dialog.rect = Rect{700, 400, 1200, 700};
    const WindowId leave = machine.add_window(dialog);
    machine.activate(leave);
    EXPECT_TRUE(ticks(3).empty());
    EXPECT_EQ(machine.foreground, leave);
}

TEST_F(WindowsLockdownTick, PutsTheExamWindowBackIntoTheTopmostBand) {
    machine.windows[exam].topmost = false;
    EXPECT_TRUE(lockdown->tick().empty());
    EXPECT_TRUE(machine.windows[exam].topmost);
    machine.windows[exam].topmost = false;
    machine.topmost_error = "Access is denied. (0x80070005)";
    EXPECT_EQ(lockdown->tick(),
              events({event::MeasureLost{Measure::ForegroundEnforcement,
                                         "SetWindowPos failed: Access is denied. (0x80070005)"}}));
}

TEST_F(WindowsLockdownTick, TakesTheForegroundWhenNoWindowHasIt) {
    machine.foreground = 0;
    machine.refuse_foreground = true;
    EXPECT_TRUE(lockdown->tick().empty());
    EXPECT_TRUE(log.contains("no window has the foreground and the exam window couldn't take it: "
                             "Windows refused to give the exam window the foreground"));
    EXPECT_TRUE(outcome(Measure::ForegroundEnforcement).is_applied());
    machine.refuse_foreground = false;
    EXPECT_TRUE(lockdown->tick().empty());
    EXPECT_EQ(machine.foreground, exam);
}

TEST_F(WindowsLockdownTick, ClosesAShellHostThatKeepsTheForegroundAndTriesAgain) {
    const WindowId search = machine.add_app_window(73, "SearchHost.exe");
    machine.foreground_lockers = {73};
    machine.foreground = search;
    EXPECT_EQ(lockdown->tick(), events({event::FocusLost{"SearchHost.exe"}}));
    EXPECT_EQ(machine.terminated, std::vector<std::uint32_t>{73});
    EXPECT_EQ(machine.foreground, exam);
    EXPECT_TRUE(outcome(Measure::ForegroundEnforcement).is_applied());
}

TEST_F(WindowsLockdownTick, LosesTheForegroundWhenAShellHostCannotBeClosed) {
    const WindowId search = machine.add_app_window(74, "searchapp.EXE");
    machine.process(74).terminate_fails = true;
    machine.foreground_lockers = {74};
    machine.foreground = search;
    EXPECT_EQ(lockdown->tick(),
              events({event::FocusLost{"searchapp.EXE"},
                      event::MeasureLost{Measure::ForegroundEnforcement,
                                         "Windows refused to give the exam window the "
                                         "foreground"}}));
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(WindowsLockdownTick, LeavesAnOrdinaryApplicationRunning) {
    const WindowId other = machine.add_app_window(75, "notepad.exe");
    machine.foreground_lockers = {75};
    machine.foreground = other;
    (void)lockdown->tick();
    EXPECT_TRUE(machine.terminate_attempts.empty());
}

TEST_F(WindowsLockdownTick, TurnsDesktopSwitchesIntoInterruptions) {
    machine.switch_desktop(true);
    machine.switch_desktop(false);
    EXPECT_EQ(lockdown->tick(), events({event::ExamInterrupted{InterruptionReason::SecureScreen},
                                        event::ExamResumed{InterruptionReason::SecureScreen}}));
}

TEST_F(WindowsLockdownTick, RepairsLostCaptureExclusionInTheSameTick) {
    machine.windows[exam].affinity = 0x0;
    EXPECT_EQ(lockdown->tick(),
              events({event::MeasureLost{
                  Measure::CaptureExclusion,
                  "the window's display affinity is 0x0, not WDA_EXCLUDEFROMCAPTURE"}}));
    EXPECT_TRUE(outcome(Measure::CaptureExclusion).is_applied());
    EXPECT_EQ(machine.windows[exam].affinity, 0x11u);
}

TEST_F(WindowsLockdownTick, ReportsTheExamWindowGoneOnce) {
    machine.destroy(exam);
    machine.remote_session_metric = 1;
    EXPECT_EQ(lockdown->tick(),
              events({event::MeasureLost{Measure::CaptureExclusion, "the exam window is gone"},
                      event::MeasureLost{Measure::ForegroundEnforcement, "the exam window is gone"},
                      event::RemoteSessionChanged{true}}));
    EXPECT_TRUE(ticks(3).empty());
    EXPECT_TRUE(outcome(Measure::DisplayCover).is_applied());
    machine.add_process(80, "Zoom.exe");
    EXPECT_EQ(lockdown->tick(), events({event::ProcessClosed{"Zoom.exe", true}}));
}

TEST_F(WindowsLockdownTick, RecordsDisplayCountChanges) {
    machine.monitors = std::vector<Rect>{LEFT, RIGHT};
    machine.display_paths = 2;
    EXPECT_EQ(lockdown->tick(), events({event::DisplayCountChanged{2}}));
    EXPECT_EQ(machine.covers().size(), 1u);
    EXPECT_EQ(machine.windows[machine.covers()[0]].rect, RIGHT);
    EXPECT_EQ(lockdown->report().signals.display_count, 2u);
}

TEST_F(WindowsLockdownTick, RecordsMirroringAgainAfterItWasUnknown) {
    machine.display_paths = 2; // one monitor, two paths: mirrored
    EXPECT_EQ(lockdown->tick(),
              events({event::DisplayCountChanged{2}, event::DisplayMirroringChanged{true}}));
    machine.display_paths.reset();
    EXPECT_EQ(lockdown->tick(), events({event::DisplayCountChanged{1}}));
    EXPECT_EQ(lockdown->report().signals.display_mirrored, std::nullopt);
    machine.display_paths = 2;
    EXPECT_EQ(lockdown->tick(),
              events({event::DisplayCountChanged{2}, event::DisplayMirroringChanged{true}}));
}

TEST_F(WindowsLockdownTick, RecordsRemoteSessionChanges) {
    machine.remote_control_metric = 1;
    EXPECT_EQ(lockdown->tick(), events({event::RemoteSessionChanged{true}}));
    EXPECT_TRUE(lockdown->tick().empty());
    machine.remote_control_metric = 0;
    EXPECT_EQ(lockdown->tick(), events({event::RemoteSessionChanged{false}}));
}

class WindowsLockdownCovers : public LockdownTest {
protected:
    void SetUp() override {
        machine.monitors = std::vector<Rect>{LEFT, RIGHT};
        machine.display_paths = 2;
        (void)apply();
        ASSERT_EQ(machine.covers().size(), 1u);
        ASSERT_TRUE(lockdown->tick().empty());
    }
};

TEST_F(WindowsLockdownCovers, RebuildsAClosedCoverInTheSameTick) {
    machine.destroy(machine.covers()[0]);
    EXPECT_EQ(lockdown->tick(),
              events({event::MeasureLost{Measure::DisplayCover,
                                         "a display cover was closed or hidden"}}));
    EXPECT_EQ(machine.covers().size(), 1u);
    EXPECT_TRUE(outcome(Measure::DisplayCover).is_applied());
}

TEST_F(WindowsLockdownCovers, RebuildsAHiddenCover) {
    const WindowId cover = machine.covers()[0];
    machine.windows[cover].visible = false;
    EXPECT_EQ(lockdown->tick().size(), 1u);
    EXPECT_EQ(machine.covers().size(), 1u);
    EXPECT_NE(machine.covers()[0], cover);
}

TEST_F(WindowsLockdownCovers, FollowTheExamWindowToAnotherMonitor) {
    machine.windows[exam].rect = RIGHT;
    EXPECT_TRUE(lockdown->tick().empty());
    ASSERT_EQ(machine.covers().size(), 1u);
    EXPECT_EQ(machine.windows[machine.covers()[0]].rect, LEFT);
}

TEST_F(WindowsLockdownCovers, AreRebuiltWhenAMonitorIsPluggedIn) {
    const Rect third{3840, 0, 5760, 1080};
    machine.monitors = std::vector<Rect>{LEFT, RIGHT, third};
    machine.display_paths = 3;
    const auto before = machine.covers();
    EXPECT_EQ(lockdown->tick(), events({event::DisplayCountChanged{3}}));
    ASSERT_EQ(machine.covers().size(), 2u);
    EXPECT_NE(machine.covers()[0], before[0]);
}

TEST_F(WindowsLockdownCovers, KeepTheirOutcomeWhenTheMonitorsCannotBeRead) {
    machine.monitors.reset();
    EXPECT_EQ(lockdown->tick(),
              events({event::MeasureLost{Measure::DisplayCover,
                                         "EnumDisplayMonitors failed: 0x80004005"}}));
    EXPECT_EQ(machine.covers().size(), 1u);
}

TEST_F(LockdownTest, MakesCoversThatFailedAtApplyAtALaterTickWithoutAnEvent) {
    machine.monitors = std::vector<Rect>{LEFT, RIGHT};
    machine.display_paths = 2;
    machine.cover_creations_before_failure = 0;
    (void)apply();
    EXPECT_TRUE(outcome(Measure::DisplayCover).is_failed());
    EXPECT_TRUE(lockdown->tick().empty());
    EXPECT_TRUE(outcome(Measure::DisplayCover).is_failed());
    machine.cover_creations_before_failure = -1;
    EXPECT_TRUE(lockdown->tick().empty());
    EXPECT_TRUE(outcome(Measure::DisplayCover).is_applied());
    EXPECT_EQ(machine.covers().size(), 1u);
}

struct OverlayCase {
    const char* what;
    Rect rect;
    bool visible;
    bool iconic;
    bool cloaked;
    bool overlay;
};

class WindowsLockdownOverlays : public WindowsLockdownTick,
                                public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(WindowsLockdownOverlays, CountWindowsAboveOverlappingByEightPixelsEachWay) {
    FakeWindow window;
    window.pid = 90;
    window.rect = GetParam().rect;
    window.visible = GetParam().visible;
    window.iconic = GetParam().iconic;
    window.cloaked = GetParam().cloaked;
    machine.add_process(90, "overlay.exe");
    machine.add_window(window);
    const auto seen = lockdown->tick();
    if (GetParam().overlay)
        EXPECT_EQ(seen, events({event::OverlayShown{"overlay.exe"}})) << GetParam().what;
    else
        EXPECT_TRUE(seen.empty()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsLockdownOverlays,
    ::testing::Values(
        OverlayCase{"8 by 8 at the corner", {1912, 1072, 2500, 1500}, true, false, false, true},
        OverlayCase{"7 across", {1913, 1000, 2500, 1500}, true, false, false, false},
        OverlayCase{"7 down", {1000, 1073, 2500, 1500}, true, false, false, false},
        OverlayCase{"inside", {100, 100, 300, 300}, true, false, false, true},
        OverlayCase{"invisible", {100, 100, 300, 300}, false, false, false, false},
        OverlayCase{"minimized", {100, 100, 300, 300}, true, true, false, false},
        OverlayCase{"cloaked", {100, 100, 300, 300}, true, false, true, false}));

TEST_F(WindowsLockdownTick, ReportsAnOverlayOncePerProcessWhileItStays) {
    FakeWindow window;
    window.pid = 91;
    window.rect = Rect{100, 100, 300, 300};
    machine.add_process(91, "sticky.exe");
    const WindowId first = machine.add_window(window);
    machine.add_window(window);
    EXPECT_EQ(lockdown->tick(), events({event::OverlayShown{"sticky.exe"}}));
    EXPECT_TRUE(lockdown->tick().empty());
    machine.windows[first].visible = false;
    machine.windows[first + 1].visible = false;
    EXPECT_TRUE(lockdown->tick().empty());
    machine.windows[first].visible = true;
    EXPECT_EQ(lockdown->tick(), events({event::OverlayShown{"sticky.exe"}}));
}

TEST_F(WindowsLockdownTick, IgnoresWindowsBelowTheExamWindowAndItsOwnCovers) {
    FakeWindow below;
    below.pid = 92;
    below.rect = Rect{100, 100, 300, 300};
    machine.add_process(92, "below.exe");
    const WindowId id = machine.add_window(below);
    machine.send_to_bottom(id);
    EXPECT_TRUE(lockdown->tick().empty());
}

TEST_F(LockdownTest, ReportsInjectedInputAtTheFirstTickAndThenEverySixtyTicks) {
    (void)apply();
    machine.stats.injected_input_seen = true;
    EXPECT_EQ(lockdown->tick(), events({event::InjectedInput{}}));
    int reported = 0;
    for (int tick = 1; tick <= 120; ++tick) {
        machine.stats.injected_input_seen = true;
        const auto seen = lockdown->tick();
        if (!seen.empty()) {
            EXPECT_EQ(seen, events({event::InjectedInput{}}));
            EXPECT_EQ(tick % 60, 0) << tick;
            ++reported;
        }
    }
    EXPECT_EQ(reported, 2);
}

TEST_F(LockdownTest, ReportsALaterInjectedKeySixtyTicksAfterTheFirstReport) {
    (void)apply();
    machine.stats.injected_input_seen = true;
    EXPECT_EQ(lockdown->tick(), events({event::InjectedInput{}}));
    EXPECT_TRUE(ticks(9).empty());
    machine.stats.injected_input_seen = true;
    EXPECT_TRUE(ticks(50).empty());
    EXPECT_EQ(lockdown->tick(), events({event::InjectedInput{}}));
}

TEST_F(WindowsLockdownTick, LogsTheKeyStatisticsOfTicksThatSawKeys) {
    machine.stats.keys_seen = 4;
    machine.stats.keys_swallowed = 2;
    machine.stats.last_swallowed_key = 0x09;
    (void)lockdown->tick();
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "DEBUG orlu_lockdown_windows::lockdown] the keyboard hook saw 4 key event(s) "
                  "and swallowed 2, the last 0x09\n"});
    EXPECT_EQ(machine.stats.keys_seen.load(), 0u);
    EXPECT_EQ(machine.stats.last_swallowed_key.load(), 0x09u);
    log.clear();
    (void)lockdown->tick();
    EXPECT_TRUE(log.lines().empty());
    machine.stats.keys_seen = 1;
    machine.stats.last_swallowed_key = 0x5B;
    (void)lockdown->tick();
    EXPECT_TRUE(
        log.contains("the keyboard hook saw 1 key event(s) and swallowed 0, the last 0x5b"));
}

TEST_F(WindowsLockdownTick, PutsEventsInTheOrderOfItsSteps) {
    machine.switch_desktop(true);
    machine.windows[exam].affinity = 0;
    machine.add_process(93, "Loom.exe");
    machine.display_paths = 2;
    machine.remote_session_metric = 1;
    const auto seen = lockdown->tick();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], IntegrityEvent{event::ExamInterrupted{InterruptionReason::SecureScreen}});
    EXPECT_TRUE(std::holds_alternative<event::MeasureLost>(seen[1]));
    EXPECT_EQ(seen[2], (IntegrityEvent{event::ProcessClosed{"Loom.exe", true}}));
    EXPECT_EQ(seen[3], IntegrityEvent{event::DisplayCountChanged{2}});
    EXPECT_EQ(seen[4], IntegrityEvent{event::DisplayMirroringChanged{true}});
    EXPECT_EQ(seen[5], IntegrityEvent{event::RemoteSessionChanged{true}});
}

} // namespace
} // namespace orlu::lockdown_windows
