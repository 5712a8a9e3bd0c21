/*
 * Shows native message boxes for application code and for pages, and passes the user's answer on
 * away from the main thread. MessageDialogService::show posts the request to the main thread, and
 * the backend's callback hands the result to Shared::answer, which runs the handler on a thread of
 * its own. Shared is held by the service and by pending callbacks alike, and the service's
 * destructor joins the threads it has collected. message_dialog_service wraps this as a service
 * with a command, permissions and a page script.
 */
#include "framework/dialog.hpp"

#include "app_state.hpp"
#include "orlu/base/log.hpp"

#include <system_error>

namespace framework {
namespace {

constexpr std::string_view TARGET = "framework::dialog";

// Replaces window.alert and window.confirm with calls of the service's command, so a page gets
// a dialog only where a capability grants it.
constexpr std::string_view PAGE_HOOKS = R"JS((function () {
  'use strict';
  var bridge = window.__FRAMEWORK_BRIDGE__;
  if (!bridge) return;
  window.alert = function (message) {
    bridge.invoke('dialog:message', { message: String(message), kind: 'info' }).catch(function () {});
  };
  window.confirm = function (message) {
    return bridge.invoke('dialog:message',
                         { message: String(message), kind: 'info', buttons: 'OkCancel' });
  };
})();
)JS";

} // namespace

// Holds the application weakly, since the application's state store owns the service and a strong
// reference would form a cycle that is never freed.
struct MessageDialogService::Shared {
    std::weak_ptr<detail::AppState> app;
    mutable std::mutex lock;
    std::vector<std::thread> threads;

    // The handler gets its own thread so that it can block, or wait for the main thread, without
    // stalling the backend's callback. An empty handler is allowed.
    void answer(const std::function<void(bool)>& handler, bool ok) {
        auto run = [handler, ok] {
            try {
                if (handler)
                    handler(ok);
            } catch (const std::exception& error) {
                ORLU_ERROR(TARGET, "the dialog's answer handler failed: {}", error.what());
            } catch (...) {
                ORLU_ERROR(TARGET, "the dialog's answer handler failed");
            }
        };
        try {
            std::lock_guard guard(lock);
            threads.emplace_back(run);
        } catch (const std::system_error& error) {
            ORLU_ERROR(TARGET, "could not start the dialog's answer thread: {}", error.what());
            // No thread could be started, so the handler runs here, late rather than not at all;
            // the guard was released on leaving the try block.
            run();
        }
    }

    // Takes the threads out under the lock and joins without it, so a handler that triggers
    // another answer meanwhile can still add its thread. That later thread waits for the next
    // join.
    void join() {
        std::vector<std::thread> started;
        {
            std::lock_guard guard(lock);
            started.swap(threads);
        }
        for (auto& thread : started) {
            // The application's last handle may go on one of the answer threads themselves.
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else if (thread.joinable())
                thread.join();
        }
    }
};

MessageDialogService::MessageDialogService(App app) : m_shared(std::make_shared<Shared>()) {
    m_shared->app = app.inner();
}

MessageDialogService::MessageDialogService(MessageDialogService&&) noexcept = default;

MessageDialogService::~MessageDialogService() {
    // A moved-from service has an empty pointer and nothing to join.
    if (m_shared)
        m_shared->join();
}

// Returns once the request is posted, not when the user answers; an error means the handler will
// not be called. If the box cannot be shown later on, the handler gets false, just as for a
// refusal.
orlu::Result<void> MessageDialogService::show(MessageDialogOptions options,
                                              std::function<void(bool ok)> answer) const {
    auto app = m_shared->app.lock();
    if (!app)
        return orlu::make_error(std::string(LOOP_GONE));
    auto shared = m_shared;
    return app->post([app, shared, options = std::move(options), answer = std::move(answer)] {
        auto shown = app->backend->show_message_dialog(
            options, [shared, answer](bool ok) { shared->answer(answer, ok); });
        if (!shown) {
            ORLU_ERROR(TARGET, "could not show the message dialog: {}", shown.error().text);
            shared->answer(answer, false);
        }
    });
}

void MessageDialogService::wait_for_answers() const {
    m_shared->join();
}

Service message_dialog_service() {
    Service service;
    service.name = "dialog";
    service.permission_key = "dialog";
    service.permissions = {
        Permission{"allow-message", std::nullopt, {std::string(DIALOG_MESSAGE_COMMAND)}, {}},
        Permission{"deny-message", std::nullopt, {}, {std::string(DIALOG_MESSAGE_COMMAND)}},
    };
    service.scripts = {InitScript{std::string(PAGE_HOOKS), true}};
    service.setup = [](App& app) { app.manage(MessageDialogService(app)); };
    // Returns false for other commands and true once this one is handled, even when it was
    // rejected.
    service.commands = [](Invoke& invoke) {
        if (invoke.command() != DIALOG_MESSAGE_COMMAND)
            return false;
        auto message = invoke.arg<std::string>("message");
        if (!message) {
            invoke.reject(message.error().text);
            return true;
        }
        MessageDialogOptions options;
        options.message = std::move(message).value();
        if (auto window = invoke.window()) {
            options.title = window->label();
            if (auto handle = window->native_handle())
                options.parent = handle.value();
        }
        const auto* args = invoke.body().json();
        if (args && args->is_object() && args->value("buttons", "") == "OkCancel")
            options.cancel_label = "Cancel";
        auto& dialogs = invoke.app().state<MessageDialogService>();
        // Moved to shared ownership because the answer comes after this function has returned, and
        // std::function needs a copyable capture. Window, body and application are all read above,
        // since `invoke` is empty from here on.
        auto call = std::make_shared<Invoke>(std::move(invoke));
        auto shown = dialogs.show(std::move(options), [call](bool ok) { call->resolve(ok); });
        if (!shown)
            call->reject(shown.error().text);
        return true;
    };
    return service;
}

} // namespace framework
