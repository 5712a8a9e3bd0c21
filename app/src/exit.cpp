#include "orlu/app/exit.hpp"

#include "orlu/app/lockdown_slot.hpp"
#include "orlu/app/session.hpp"
#include "orlu/app/shell.hpp"
#include "orlu/app/window.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/process.hpp"
#include "orlu/core/exit_codes.hpp"
#include "termination.hpp"

#include <exception>
#include <framework/detached_thread.hpp>
#include <framework/dialog.hpp>
#include <mutex>
#include <thread>

namespace orlu::app {

std::atomic<bool> LEAVE_DIALOG_OPEN{false};
std::atomic<bool> WEB_VIEW_GONE{false};
OnceCell<std::chrono::steady_clock::time_point> START_INSTANT;

namespace {

constexpr std::string_view TARGET = "orlu_app::exit";

framework::MessageDialogOptions leave_dialog(const framework::WebviewWindow& window) {
    framework::MessageDialogOptions options;
    options.title = LEAVE_DIALOG_TITLE;
    options.message = LEAVE_DIALOG_MESSAGE;
    options.kind = framework::MessageKind::Info;
    options.ok_label = LEAVE_LABEL;
    options.cancel_label = std::string(STAY_LABEL);
    if (auto handle = window.native_handle())
        options.parent = *handle; // without a handle the dialog has no parent
    return options;
}

} // namespace

void confirm_leave(const framework::App& app) {
    if (WEB_VIEW_GONE.load())
        return;
    const SessionPhase phase = app.state<SessionState>().phase();
    if (phase == SessionPhase::ExitAllowed) {
        quit(app);
        return;
    }
    if (phase == SessionPhase::Quitting)
        return;
    if (LEAVE_DIALOG_OPEN.exchange(true))
        return; // one dialog at a time
    auto window = exam_window(app);
    if (!window) {
        LEAVE_DIALOG_OPEN.store(false);
        return;
    }
    // When the dialog cannot be shown (the loop is gone), the flag stays set: nothing is open,
    // but the shell is ending anyway.
    (void)app.state<framework::MessageDialogService>().show(
        leave_dialog(*window), [app](bool leave) { on_leave_answer(app, leave); });
}

void on_leave_answer(const framework::App& app, bool leave) {
    LEAVE_DIALOG_OPEN.store(false);
    if (!leave)
        return;
    // An outdated answer may have moved the phase to ExitAllowed while the dialog was open; then
    // nothing moves here, and the next request to leave quits at once.
    if (app.state<SessionState>().allow_exit())
        quit(app);
}

void quit(const framework::App& app) {
    if (auto refused = app.state<SessionState>().begin_quitting(); !refused) {
        restore_and_quit(app);
    } else {
        ORLU_WARN(TARGET, "not quitting: {}", to_string(*refused));
    }
}

void restore_and_quit(const framework::App& app) {
    if (auto posted = app.run_on_main_thread(restore_machine); !posted) {
        ORLU_ERROR(TARGET, "could not reach the main thread to restore the machine: {}",
                   posted.error().text);
        process::exit(process::EXIT_ORDERLY);
    }
    try {
        framework::start_detached([app] { quit_helper_thread(app); });
    } catch (const std::exception&) {
        process::must_not_fail("failed to spawn thread");
    }
}

void quit_helper_thread(framework::App app) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(0));
    // restore_machine was posted first, so it runs first.
    if (!app.run_on_main_thread([app] { exit_app_task(app); }))
        process::exit(process::EXIT_ORDERLY);
}

void exit_app_task(const framework::App& app) {
    app.exit(process::EXIT_ORDERLY);
}

void restore_machine() {
    LockdownSlot::with_writer([](Lockdown& lockdown) { lockdown.restore(); });
    LOCKDOWN_ENGAGED.store(false);
}

void restart_helper_thread(framework::App app) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(0));
    app.restart();
}

void on_run_event(const framework::App& app, framework::RunEvent& event) {
    using Kind = framework::RunEvent::Kind;
    switch (event.kind) {
    case Kind::Exit:
        // Catches every way the loop can end; on the orderly roads this restore does nothing.
        restore_machine();
        break;
    case Kind::ExitRequested:
        if (!event.code) {
            event.prevent();
            confirm_leave(app);
        }
        break;
    case Kind::CloseRequested:
        event.prevent();
        confirm_leave(app);
        break;
    case Kind::SessionEnding:
        // The process ends as soon as this returns: the machine is restored now.
        restore_machine();
        break;
    default:
        break;
    }
}

Result<void> install_termination_handler(const framework::App& app) {
    return install_termination_signals([app] { restore_and_quit(app); });
}

} // namespace orlu::app
