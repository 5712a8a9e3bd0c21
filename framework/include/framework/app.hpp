#pragma once
// The application: a builder (services, managed state, the invoke handler, the start-up hook),
// the context it is built from, and the handle that runs the event loop and reaches windows,
// state, capabilities, tasks, exit and restart from any thread.

#include "framework/acl.hpp"
#include "framework/backend.hpp"
#include "framework/ipc.hpp"
#include "framework/state.hpp"
#include "framework/stored_files.hpp"
#include "framework/window.hpp"
#include "orlu/base/result.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

struct Identity {
    std::string product_name;
    std::string identifier; // reverse-domain form; names the per-user folders
    std::string version;
};

// What the application is built from.
struct Context {
    Identity identity;
    std::string security_policy; // the local pages' policy
    std::shared_ptr<const StoredFiles> stored_files;
    PermissionTable permissions; // the application's own set; the framework adds its sets
    std::optional<Icon> default_window_icon;
};

// The events the run-event handler sees, on the main thread.
struct RunEvent {
    enum class Kind : std::uint8_t {
        Ready,           // the loop delivered its first event (after the start-up hook)
        ExitRequested,   // code: set by an exit request; none when the platform asks
        Exit,            // the final event before the process ends
        CloseRequested,  // label: the window the user asked to close
        WindowDestroyed, // label
        // The session ends: the process ends when the handler returns, with no Exit event
        // after it. Undo what must not outlive the process here, synchronously.
        SessionEnding,
    };
    Kind kind = Kind::Ready;
    std::optional<int> code;
    std::string label;

    // For ExitRequested and CloseRequested: the exit or the close does not happen.
    void prevent() noexcept { m_prevented = true; }
    [[nodiscard]] bool prevented() const noexcept { return m_prevented; }

private:
    bool m_prevented = false;
};

class App;
using SetupHook = std::function<orlu::Result<void>(App& app)>;
using RunEventHandler = std::function<void(const App& app, RunEvent& event)>;

// A plugin-style service: its permission set, its page scripts, its commands and what it sets up.
struct Service {
    std::string name;
    std::string permission_key; // the key of its permission set
    std::vector<Permission> permissions;
    std::vector<InitScript> scripts;     // added to every window after the page bridge
    InvokeHandler commands;              // sees admitted calls before the application's handler
    std::function<void(App& app)> setup; // when the application is built
};

// The code an exit request of a restart carries.
inline constexpr int RESTART_EXIT_CODE = 0x7FFFFFFF;

// "runtime error: failed to send message to the webview": the loop is gone.
inline constexpr std::string_view LOOP_GONE =
    "runtime error: failed to send message to the webview";

namespace detail {
struct AppState;
}

class Builder {
public:
    Builder();

    Builder& service(Service service);
    // Registering one type twice ends the program.
    template <typename T>
    Builder& manage(T value) {
        if (!m_state->manage(std::move(value)))
            state_managed_twice(type_name<T>());
        return *this;
    }
    Builder& invoke_handler(InvokeHandler handler);
    Builder& setup(SetupHook hook);

    [[nodiscard]] orlu::Result<App> build(Context context, std::shared_ptr<Backend> backend);

private:
    [[noreturn]] static void state_managed_twice(const std::string& type);

    std::vector<Service> m_services;
    std::shared_ptr<StateStore> m_state;
    InvokeHandler m_invoke_handler;
    SetupHook m_setup;
};

// The application handle; cheap to copy, usable from any thread unless said otherwise.
class App {
public:
    explicit App(std::shared_ptr<detail::AppState> state);

    // Main thread. Runs the loop: the start-up hook when the first event arrives, then `handler`
    // for every event. The process ends at the final exit (with a test's exit hook, this returns).
    void run(RunEventHandler handler);

    // From the main thread the task runs at once; from another it is queued and runs in posting
    // order. Fails only once the loop is gone.
    [[nodiscard]] orlu::Result<void> run_on_main_thread(std::function<void()> task) const;
    [[nodiscard]] bool on_main_thread() const noexcept;

    // Asks to exit with the code: ExitRequested with it, then Exit, then the process ends with it.
    void exit(int code) const;
    // At the final exit, starts the same executable with the same arguments and ends with 0.
    void restart() const;

    // The first value stored for a type is kept; true when this one was stored.
    template <typename T>
    bool manage(T value) const {
        return state_store().manage(std::move(value));
    }
    // Ends the program with "state() called before manage() for {}" when T is not managed.
    template <typename T>
    [[nodiscard]] T& state() const {
        if (auto* value = state_store().find<T>())
            return *value;
        state_not_managed(type_name<T>());
    }
    template <typename T>
    [[nodiscard]] T* try_state() const {
        return state_store().find<T>();
    }

    [[nodiscard]] std::optional<WebviewWindow> get_webview_window(std::string_view label) const;
    [[nodiscard]] std::vector<WebviewWindow> webview_windows() const;

    // Resolved at once against the permission table.
    [[nodiscard]] orlu::Result<void> add_capability(Capability capability) const;
    [[nodiscard]] orlu::Result<void> add_capability(CapabilityBuilder capability) const;
    [[nodiscard]] const Acl& acl() const;

    [[nodiscard]] const Identity& identity() const;
    // The local application-data folder joined with the identifier, and its "logs" folder.
    // Resolving creates nothing.
    [[nodiscard]] orlu::Result<std::filesystem::path> app_local_data_dir() const;
    [[nodiscard]] orlu::Result<std::filesystem::path> app_log_dir() const;

    [[nodiscard]] Backend& backend() const;
    [[nodiscard]] const std::shared_ptr<detail::AppState>& inner() const { return m_state; }

private:
    [[nodiscard]] StateStore& state_store() const;

    std::shared_ptr<detail::AppState> m_state;
};

template <typename T>
orlu::Result<T*> Invoke::state(std::string_view field) const {
    if (auto* value = app().try_state<T>())
        return value;
    return orlu::Error{state_not_managed_for_field(field, command())};
}

} // namespace framework
