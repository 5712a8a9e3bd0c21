/*
 * Drives the foreground watch, the event hooks, the taking of the foreground and the capture
 * exclusion on a FakeMachine in place of a real desktop. The fixture turns the watch on for the
 * exam window and then sets the hooks, so that activating a window or switching the desktop on the
 * machine reaches the watch's queue, which drain() hands over. Taking the foreground back and
 * queueing are checked apart, because the first may fail while the second must still happen.
 */
#include "fakes/fake_machine.hpp"
#include "fakes/log_capture.hpp"
#include "orlu/lockdown_windows/capture.hpp"
#include "orlu/lockdown_windows/watch.hpp"

#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

using testing::FakeMachine;
using testing::FakeWindow;

class ForegroundWatch : public ::testing::Test {
protected:
    void SetUp() override {
        exam = machine.add_exam_window();
        // The watch is on before the hooks are set, so an event that comes as soon as they exist
        // finds it ready.
        machine.watch.watch_on(exam);
        hooks.emplace(std::move(set_win_event_hooks(machine).value()));
    }

    FakeMachine machine;
    WindowId exam = 0;
    // Declared after the machine and so destroyed before it, while the machine they were set on
    // still exists. The optional lets a test remove them early.
    std::optional<WinEventHooks> hooks;
};

TEST_F(ForegroundWatch, TakesTheForegroundBackAndQueuesTheOtherProcess) {
    const WindowId other = machine.add_app_window(77, "notepad.exe");
    machine.activate(other);
    EXPECT_EQ(machine.foreground, exam);
    // The item carries the process id, 77, not the window's id.
    EXPECT_EQ(machine.watch.drain(), (std::vector<WatchItem>{Foreground{77}}));
    EXPECT_TRUE(machine.watch.is_on());
}

TEST_F(ForegroundWatch, QueuesEvenWhenWindowsRefusesTheExamWindow) {
    testing::LogCapture log;
    machine.refuse_foreground = true;
    machine.activate(machine.add_app_window(78, "notepad.exe"));
    EXPECT_TRUE(log.contains("couldn't take the foreground back at once: Windows refused to give "
                             "the exam window the foreground"));
    EXPECT_EQ(machine.watch.drain(), (std::vector<WatchItem>{Foreground{78}}));
}

TEST_F(ForegroundWatch, DoesNotTryTheForegroundWhenTheTopmostBandIsRefused) {
    testing::LogCapture log;
    machine.topmost_error = "Access is denied. (0x80070005)";
    const WindowId other = machine.add_app_window(79, "notepad.exe");
    machine.activate(other);
    // The topmost band comes first; when it is refused the foreground isn't attempted, so the
    // other window keeps it, but the event is still queued.
    EXPECT_EQ(machine.foreground, other);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"couldn't take the foreground back at once: "
                                                       "SetWindowPos failed: Access is denied. "
                                                       "(0x80070005)"});
    EXPECT_EQ(machine.watch.drain(), (std::vector<WatchItem>{Foreground{79}}));
}

TEST(ForegroundWatchOff, QueuesNothingAndLeavesTheForegroundAlone) {
    FakeMachine machine;
    machine.add_exam_window();
    const WindowId other = machine.add_app_window(80, "notepad.exe");
    machine.foreground = other;
    // No hooks are set here, so the handler is called directly, with a watch that was not turned
    // on.
    on_foreground_event(machine, machine.watch);
    EXPECT_EQ(machine.foreground, other);
    // Shows that no attempt was made, not just that one had no effect.
    EXPECT_EQ(machine.topmost_calls, 0);
    EXPECT_TRUE(machine.watch.drain().empty());
}

TEST_F(ForegroundWatch, IgnoresTheExamWindowsOwnedWindowsAndThisProcess) {
    FakeWindow dialog;
    // Two separate grounds for being ignored: the dialog has a foreign process id, so its root
    // owner must exempt it, while the other window is given no owner and must pass by its process
    // id.
    dialog.pid = 9999;
    dialog.root_owner = exam;
    machine.activate(machine.add_window(dialog));
    FakeWindow own;
    own.pid = FakeMachine::OWN_PID;
    const WindowId own_window = machine.add_window(own);
    machine.activate(own_window);
    EXPECT_EQ(machine.foreground, own_window);
    EXPECT_TRUE(machine.watch.drain().empty());
}

TEST_F(ForegroundWatch, QueuesNothingOnceTheHooksAreRemoved) {
    hooks.reset();
    EXPECT_FALSE(machine.hooks_set());
    EXPECT_FALSE(machine.watch.is_on());
    // Once the watch is off a push is dropped, not kept for a later drain.
    machine.watch.push(Foreground{1});
    EXPECT_TRUE(machine.watch.drain().empty());
}

TEST_F(ForegroundWatch, QueuesDesktopSwitchesInOrder) {
    machine.switch_desktop(true);
    machine.switch_desktop(false);
    EXPECT_EQ(machine.watch.drain(),
              (std::vector<WatchItem>{DesktopSwitch{true}, DesktopSwitch{false}}));
}

TEST(WinEventHooks, RemovesTheFirstHookWhenTheSecondFails) {
    FakeMachine machine;
    machine.watch.watch_on(1);
    // The foreground hook succeeds before this one fails. The failure must undo both that hook and
    // the watch_on above, so nothing stays half set up.
    machine.failing_win_event_hooks = {EVENT_SYSTEM_DESKTOPSWITCH_ID};
    auto hooks = set_win_event_hooks(machine);
    ASSERT_FALSE(hooks);
    EXPECT_EQ(hooks.error().text, "SetWinEventHook failed for event 0x20");
    EXPECT_FALSE(machine.hooks_set());
    EXPECT_FALSE(machine.watch.is_on());
}

TEST(WinEventHooks, NamesTheForegroundEventWhenItFails) {
    FakeMachine machine;
    machine.failing_win_event_hooks = {EVENT_SYSTEM_FOREGROUND_ID};
    EXPECT_EQ(set_win_event_hooks(machine).error().text, "SetWinEventHook failed for event 0x3");
}

struct DesktopCase {
    std::optional<std::u16string> name;
    bool secure;
};

class DesktopName : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopName, IsSecureUnlessItIsTheDefaultDesktop) {
    const auto& name = GetParam().name;
    EXPECT_EQ(desktop_is_secure(name ? std::optional<std::u16string_view>(*name) : std::nullopt),
              GetParam().secure);
}

// Case is ignored and the name ends at its first NUL: the 13 units of "Default\0\0junk" (7 + 2 +
// 4) count as "Default". Whatever can't be matched is secure: a longer name, an unpaired
// surrogate, an empty name or none.
INSTANTIATE_TEST_SUITE_P(
    Names, DesktopName,
    ::testing::Values(DesktopCase{u"Default", false}, DesktopCase{u"default", false},
                      DesktopCase{std::u16string(u"Default\0\0junk", 13), false},
                      DesktopCase{u"Winlogon", true}, DesktopCase{u"Defaults", true},
                      DesktopCase{std::u16string{u'D', u'e', 0xD800}, true},
                      DesktopCase{std::nullopt, true}, DesktopCase{u"", true}));

TEST(TakeForeground, RestoresAMinimizedWindowFirst) {
    FakeMachine machine;
    const WindowId exam = machine.add_exam_window();
    machine.windows[exam].iconic = true;
    machine.foreground = machine.add_app_window(5, "notepad.exe");
    EXPECT_TRUE(take_foreground(machine, exam));
    EXPECT_FALSE(machine.windows[exam].iconic);
    // Two attach calls with another window in front, against none when there is no foreground
    // window.
    EXPECT_EQ(machine.attach_calls, 2);
}

TEST(TakeForeground, AttachesToNoThreadWithoutAForegroundWindow) {
    FakeMachine machine;
    const WindowId exam = machine.add_exam_window();
    machine.foreground = 0;
    EXPECT_TRUE(take_foreground(machine, exam));
    EXPECT_EQ(machine.attach_calls, 0);
}

TEST(CaptureExclusion, ShowsAnUnexpectedAffinityInHex) {
    FakeMachine machine;
    const WindowId exam = machine.add_exam_window();
    // An affinity that is set but isn't the wanted one: the check must compare the exact value,
    // not just test for nonzero.
    machine.windows[exam].affinity = 0x1;
    EXPECT_EQ(check_capture_exclusion(machine, exam).error().text,
              "the window's display affinity is 0x1, not WDA_EXCLUDEFROMCAPTURE");
}

TEST(CaptureExclusion, SucceedsOnlyOnceTheAffinityReadsBack) {
    FakeMachine machine;
    const WindowId exam = machine.add_exam_window();
    EXPECT_TRUE(exclude_from_capture(machine, exam));
    EXPECT_EQ(machine.windows[exam].affinity, 0x11u);
    machine.windows[exam].affinity = 0;
    // The set call now reports no error while the affinity stays 0, which shows only when the
    // value is read back.
    machine.affinity_stub = true;
    EXPECT_EQ(exclude_from_capture(machine, exam).error().text,
              "the window's display affinity is 0x0, not WDA_EXCLUDEFROMCAPTURE");
    // The stub is still on, so both steps would fail; the set call's own error is the one to
    // report.
    machine.set_affinity_error = "Access is denied. (0x80070005)";
    EXPECT_EQ(exclude_from_capture(machine, exam).error().text,
              "SetWindowDisplayAffinity failed: Access is denied. (0x80070005)");
}

} // namespace
} // namespace orlu::lockdown_windows
