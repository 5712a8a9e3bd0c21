#pragma once
// The roads out of the program: the one door every request to leave goes through, restoring the
// machine, and quitting or restarting afterwards. Every orderly road restores the machine on the
// main thread before the framework is asked to exit.

#include "orlu/base/result.hpp"
#include "orlu/core/once_cell.hpp"

#include <atomic>
#include <chrono>
#include <framework/app.hpp>
#include <optional>
#include <string_view>

namespace orlu::app {

// The leave dialog was asked for and its answer has not arrived.
extern std::atomic<bool> LEAVE_DIALOG_OPEN;
// The web view's browser process was lost and the shell is on its way out; set once.
extern std::atomic<bool> WEB_VIEW_GONE;

// The monotonic instant at which `run` began: set by `run` as its very first action, read by the
// process-failure handler to tell a failure soon after the start from a later one.
extern OnceCell<std::chrono::steady_clock::time_point> START_INSTANT;

inline constexpr std::string_view LEAVE_DIALOG_TITLE = "Leave the Kestrova Lockway?";
inline constexpr std::string_view LEAVE_DIALOG_MESSAGE =
    "You can come back by opening the Kestrova Lockway again. If your exam has started, it keeps "
    "running while you're away, and your proctor lets you back in.";
inline constexpr std::string_view LEAVE_LABEL = "Leave";
inline constexpr std::string_view STAY_LABEL = "Stay";

// Every request to leave: asks the candidate with the leave dialog unless leaving needs no
// confirmation, or does nothing (lost web view, quitting, a dialog already open). Main thread.
void confirm_leave(const framework::App& app);
// The leave dialog's answer, on the dialog service's answer thread.
void on_leave_answer(const framework::App& app, bool leave);
// Moves the phase from ExitAllowed to Quitting and restores and quits; warns otherwise.
void quit(const framework::App& app);
// Restores the machine on the main thread, then exits with code 0. Any thread; may end the
// process at once (with 0) when the main thread cannot be reached.
void restore_and_quit(const framework::App& app);
// The short-lived exit thread's body.
void quit_helper_thread(framework::App app);
// A main-thread task: asks the framework to exit with code 0.
void exit_app_task(const framework::App& app);
// The main-thread task that restores the lockdown and clears the lockdown-engaged flag.
void restore_machine();
// The body of the short-lived restart thread: yields once, then asks the framework to restart.
void restart_helper_thread(framework::App app);
// The run-event handler.
void on_run_event(const framework::App& app, framework::RunEvent& event);

// Console control events (SIGINT, SIGTERM and SIGHUP on Linux): the first restores and quits, a
// later one ends the process with 130.
[[nodiscard]] Result<void> install_termination_handler(const framework::App& app);

} // namespace orlu::app
