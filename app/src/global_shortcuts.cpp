/*
 * Registers the Ctrl+Q leave shortcut with the app's shortcut service and turns its key press into
 * a leave request through confirm_leave. A failed registration is only logged.
 */
#include "orlu/base/log.hpp"

#include <orlu/app/exit.hpp>
#include <orlu/app/global_shortcuts.hpp>

namespace orlu::app {

namespace {

constexpr std::string_view TARGET = "orlu_app::global_shortcuts";

} // namespace

void register_leave_shortcut(const framework::App& app) {
    const auto& service = app.state<framework::GlobalShortcutService>();
    if (auto done = service.register_shortcut(LEAVE_SHORTCUT); !done)
        ORLU_ERROR(TARGET, "could not register Ctrl+Q, which only the page answers now: {}",
                   done.error().text);
}

void on_leave_shortcut(const framework::App& app, const framework::Shortcut& shortcut,
                       framework::ShortcutState state) {
    // States other than a press are ignored, so letting the keys go does not ask to leave again.
    if (state != framework::ShortcutState::Pressed)
        return;
    // Recognised by its id alone, as the service reports it.
    if (shortcut.id() != LEAVE_SHORTCUT_ID)
        return;
    ORLU_INFO(TARGET, "Ctrl+Q pressed");
    confirm_leave(app);
}

} // namespace orlu::app
