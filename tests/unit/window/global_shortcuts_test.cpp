/*
 * Checks the system-wide Ctrl+Q shortcut from its id to the leave dialog. Registering it on the
 * shell's application lets the headless backend simulate presses, whose effects are checked after
 * the loop has been pumped.
 */
#include "fakes/log_capture.hpp"
#include "shell_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using orlu::app::LEAVE_SHORTCUT;
using orlu::testing::LogCapture;
using orlu::testing::Shell;

TEST(LeaveShortcut, IsControlQWithItsId) {
    EXPECT_EQ(LEAVE_SHORTCUT.mods, framework::modifiers::CONTROL);
    EXPECT_EQ(LEAVE_SHORTCUT.key, framework::Key::KeyQ);
    EXPECT_EQ(LEAVE_SHORTCUT.id(), 524323U);
}

TEST(RegisterLeaveShortcut, RegistersItSystemWide) {
    Shell shell;
    orlu::app::register_leave_shortcut(*shell.application);
    EXPECT_EQ(shell.backend->registered_shortcuts(),
              std::vector<framework::Shortcut>({LEAVE_SHORTCUT}));
}

TEST(RegisterLeaveShortcut, LogsAFailureOnce) {
    Shell shell;
    shell.backend->fail_shortcut_registration("the hot key is taken");
    LogCapture log("trace");
    orlu::app::register_leave_shortcut(*shell.application);
    // Compares the whole log at trace level, with severity and source, so a second line of any
    // level would fail the test too.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>({"ERROR orlu_app::global_shortcuts] could not register "
                                        "Ctrl+Q, which only the page answers now: the hot key is "
                                        "taken\n"}));
}

TEST(OnLeaveShortcut, AsksToLeaveOnEveryPressAndIgnoresReleasesAndOtherShortcuts) {
    Shell shell;
    orlu::app::register_leave_shortcut(*shell.application);
    LogCapture log("info");
    shell.backend->press(LEAVE_SHORTCUT);
    shell.backend->pump();
    shell.backend->release(LEAVE_SHORTCUT);
    shell.backend->pump();
    // The release has been pumped as well by now, so if it were handled like a press there would
    // be a second line here.
    EXPECT_EQ(log.messages(), std::vector<std::string>({"Ctrl+Q pressed"}));
    EXPECT_EQ(shell.backend->open_dialogs(), 1U);

    // Pressed again while the dialog is open: logged, but no second dialog.
    shell.backend->press(LEAVE_SHORTCUT);
    shell.backend->pump();
    EXPECT_EQ(log.messages(), std::vector<std::string>({"Ctrl+Q pressed", "Ctrl+Q pressed"}));
    EXPECT_EQ(shell.backend->dialogs().size(), 1U);

    // Passed straight to the handler, because only Ctrl+Q itself is registered with the backend.
    // One more modifier makes it a different shortcut, so the count of log lines stays at 2.
    const framework::Shortcut shifted{framework::modifiers::CONTROL | framework::modifiers::SHIFT,
                                      framework::Key::KeyQ};
    orlu::app::on_leave_shortcut(*shell.application, shifted, framework::ShortcutState::Pressed);
    EXPECT_EQ(log.messages().size(), 2U);
    shell.stay();
}

} // namespace
