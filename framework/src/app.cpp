/*
 * Carries an application from Builder through its main loop to the end of the process.
 * Builder::build assembles the AppState that the App handles share; App::run hands it to the
 * backend, which drives it through the LoopHost callbacks. Work from other threads reaches the
 * main thread through post and run_tasks, and an exit goes from request_exit through the backend's
 * quit to loop_ended. tasks_lock guards the queue and the loop state, windows_lock the window map;
 * foreign code such as tasks and handlers runs with neither held.
 */
#include "framework/app.hpp"

#include "app_state.hpp"
#include "framework/dialog.hpp"
#include "framework/global_shortcut.hpp"
#include "framework/local_origin.hpp"
#include "framework/process.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/process.hpp"

#include <fmt/format.h>

namespace framework {
namespace detail {
namespace {

constexpr std::string_view TARGET = "framework::app";

// The framework's own permission sets, beside the application's.
void add_framework_permissions(PermissionTable& table) {
    table.add_set(
        "core:webview",
        {Permission{"allow-set-webview-zoom", std::nullopt, {std::string(ZOOM_COMMAND)}, {}},
         Permission{"deny-set-webview-zoom", std::nullopt, {}, {std::string(ZOOM_COMMAND)}}});
}

} // namespace

// The acl is built from the member `context`, not the parameter, which has been moved from by
// then. This relies on `context` being declared before `acl` in the struct.
AppState::AppState(Context context_, std::shared_ptr<Backend> backend_,
                   std::shared_ptr<StateStore> state_)
    : backend(std::move(backend_)), context(std::move(context_)), acl(context.permissions),
      state(std::move(state_)) {}

// Teardown order matters: the worker pool stops first, then windows are released, tasks are
// dropped, services' state is cleared, and the backend is detached last because the earlier steps
// may still use it.
AppState::~AppState() {
    pool.stop();
    std::map<std::string, std::shared_ptr<WindowState>, std::less<>> remaining;
    {
        // The map is emptied under the lock but the windows are released after it, so a release
        // that looks up windows does not meet a held mutex.
        std::lock_guard guard(windows_lock);
        remaining.swap(windows);
    }
    for (auto& [label, window] : remaining)
        window->release();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(tasks_lock);
        dropped.swap(tasks);
        loop = Loop::Gone;
    }
    dropped.clear();
    // Services join their own threads when the state goes.
    if (state)
        state->clear();
    if (backend)
        backend->detach();
}

// The flag is read before the id: run stores them in the opposite order, so a thread that sees the
// flag set also sees a complete id. Before run the answer is false on every thread.
bool AppState::on_main_thread() const noexcept {
    return main_thread_known.load() && main_thread == std::this_thread::get_id();
}

// On the main thread of a running loop the task runs at once, ahead of queued ones, and its
// exceptions reach the caller. Otherwise it is queued and the backend woken; before run it simply
// waits in the queue. An error means the loop is gone and the task was not taken.
orlu::Result<void> AppState::post(std::function<void()> task) {
    {
        std::unique_lock guard(tasks_lock);
        if (loop == Loop::Gone)
            return orlu::make_error(std::string(LOOP_GONE));
        if (loop == Loop::Running && on_main_thread()) {
            // The task may call post itself, and locking this mutex twice on one thread would be
            // undefined.
            guard.unlock();
            task();
            return {};
        }
        tasks.push_back(std::move(task));
    }
    backend->wake();
    return {};
}

void AppState::run_tasks() noexcept {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard guard(tasks_lock);
            // The state is read again on each turn, so a task that ends the loop also keeps the
            // remaining ones from running.
            if (loop != Loop::Running || tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        // A failing task is logged and the next one still runs; an exception leaving this noexcept
        // function would terminate the process.
        try {
            task();
        } catch (const std::exception& error) {
            ORLU_ERROR(TARGET, "a main-thread task failed: {}", error.what());
        } catch (...) {
            ORLU_ERROR(TARGET, "a main-thread task failed");
        }
    }
}

// The event is passed by reference so that the handler can change it; request_exit reads
// prevented() from it afterwards. A handler that throws is logged and treated as having returned.
void AppState::deliver(RunEvent& event) noexcept {
    if (!run_handler)
        return;
    try {
        run_handler(handle(), event);
    } catch (const std::exception& error) {
        ORLU_ERROR(TARGET, "the run-event handler failed: {}", error.what());
    } catch (...) {
        ORLU_ERROR(TARGET, "the run-event handler failed");
    }
}

// Runs once, later calls being ignored. Within it the order is the setup hook, the Ready event,
// then the tasks queued so far, such as those that services posted while build ran.
void AppState::loop_started() noexcept {
    if (started)
        return;
    started = true;
    if (setup) {
        auto app = handle();
        orlu::Result<void> outcome;
        try {
            outcome = setup(app);
        } catch (const std::exception& error) {
            outcome = orlu::make_error(error.what());
        } catch (...) {
            outcome = orlu::make_error("the start-up hook failed");
        }
        // An exception from the hook was turned into an error above, so both kinds of failure end
        // the process here. The return matters when end_process comes back, since Ready must not
        // follow a failed start.
        if (!outcome) {
            ORLU_ERROR(TARGET, "Failed to setup app: {}", outcome.error().text);
            end_process(orlu::process::EXIT_MUST_NOT_FAIL);
            return;
        }
    }
    if (process_ended)
        return;
    RunEvent ready;
    ready.kind = RunEvent::Kind::Ready;
    deliver(ready);
    run_tasks();
}

// The handler may prevent the exit, in which case nothing changes and a later request asks again.
// Once accepted, `quitting` makes further requests no-ops, so the first accepted code stands:
// exit(3) stores 3, which loop_ended passes to end_process. Without a code, as when the last
// window closes, it is 0.
void AppState::request_exit(std::optional<int> code) noexcept {
    if (quitting || process_ended)
        return;
    RunEvent event;
    event.kind = RunEvent::Kind::ExitRequested;
    event.code = code;
    deliver(event);
    if (event.prevented())
        return;
    quitting = true;
    exit_code = code.value_or(0);
    backend->quit();
}

void AppState::exit_requested() noexcept {
    request_exit(std::nullopt);
}

void AppState::session_ending() noexcept {
    if (process_ended)
        return;
    RunEvent event;
    event.kind = RunEvent::Kind::SessionEnding;
    deliver(event);
}

void AppState::end_process(int code) noexcept {
    // Set before the process is ended so that, if the call returns, loop_ended skips the Exit
    // event and does not end the process a second time.
    process_ended = true;
    orlu::process::end(code);
    // Only a test's exit hook returns: wind the loop down as if the process had ended.
    {
        std::lock_guard guard(tasks_lock);
        loop = Loop::Gone;
    }
    if (!quitting) {
        quitting = true;
        backend->quit();
    }
}

// Closes the queue before delivering Exit, so a post made by the handler gets the loop-gone error
// instead of a task that would not run. Tasks still queued are destroyed unrun.
void AppState::loop_ended() noexcept {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(tasks_lock);
        loop = Loop::Gone;
        dropped.swap(tasks);
    }
    // Done outside the lock because destroying a task destroys its captures, whose destructors may
    // call post.
    dropped.clear();
    if (!process_ended) {
        RunEvent exit;
        exit.kind = RunEvent::Kind::Exit;
        exit.code = exit_code;
        deliver(exit);
    }
    std::map<std::string, std::shared_ptr<WindowState>, std::less<>> closing;
    {
        std::lock_guard guard(windows_lock);
        closing.swap(windows);
    }
    for (auto& [label, window] : closing)
        window->release();
    // Drops the map's references now, since the calls below do not normally return and would leave
    // them undestroyed.
    closing.clear();
    if (process_ended)
        return;
    if (restart_requested.load()) {
        // The new instance is started after the windows were released. If that fails, the error is
        // logged and this process still ends.
        if (auto started_again = process::start_again(); !started_again)
            ORLU_ERROR(TARGET, "could not start the program again: {}", started_again.error().text);
        end_process(0);
    } else {
        end_process(exit_code);
    }
}

// Erasing the entry first makes a repeated call for the same label return early, so the event is
// delivered once per window. The local shared_ptr keeps the window alive through its release.
void AppState::remove_window(const std::string& label) noexcept {
    std::shared_ptr<WindowState> window;
    bool none_left = false;
    {
        std::lock_guard guard(windows_lock);
        auto it = windows.find(label);
        if (it == windows.end())
            return;
        window = it->second;
        windows.erase(it);
        none_left = windows.empty();
    }
    window->release();
    RunEvent destroyed;
    destroyed.kind = RunEvent::Kind::WindowDestroyed;
    destroyed.label = label;
    deliver(destroyed);
    // The last window gone asks to exit, as the platform would.
    if (none_left)
        request_exit(std::nullopt);
}

void AppState::shortcut_event(const Shortcut& shortcut, ShortcutState event) noexcept {
    if (auto* service = state->find<GlobalShortcutService>())
        service->deliver(shortcut, event);
}

// Failures become a 500 response with a plain-text body, because the caller takes a response and
// no exception may leave here.
LocalResponse AppState::serve_local(const LocalRequest& request) noexcept {
    try {
        if (!context.stored_files) {
            LocalResponse missing;
            missing.status = 500;
            missing.headers = {{"Content-Type", "text/plain"}};
            const std::string_view text = "this application stores no files";
            missing.body.assign(text.begin(), text.end());
            return missing;
        }
        return serve_stored_file(*context.stored_files, context.security_policy, request.url);
    } catch (const std::exception& error) {
        LocalResponse failed;
        failed.status = 500;
        failed.headers = {{"Content-Type", "text/plain"}};
        const std::string_view text = error.what();
        failed.body.assign(text.begin(), text.end());
        return failed;
    }
}

// Runs directly on the main thread, where waiting for a posted task would block the very thread
// that has to run it.
orlu::Result<void> call_on_main(AppState& app,
                                const std::function<orlu::Result<void>()>& operation) {
    if (app.on_main_thread())
        return operation();
    struct Waiter {
        std::mutex lock;
        std::condition_variable done;
        std::optional<orlu::Result<void>> outcome;
    };
    // Shared with the task, not kept on the stack: after a timeout the caller is gone while the
    // task may still run and write its outcome. For the same reason the operation is copied and
    // should own what it uses.
    auto waiter = std::make_shared<Waiter>();
    auto posted = app.post([waiter, operation] {
        auto outcome = operation();
        std::lock_guard guard(waiter->lock);
        waiter->outcome = std::move(outcome);
        waiter->done.notify_all();
    });
    if (!posted)
        return posted;
    // The predicate covers an answer that came before the wait began, as well as spurious
    // wake-ups.
    std::unique_lock guard(waiter->lock);
    // A main thread that never answers must not hold the caller forever.
    if (!waiter->done.wait_for(guard, std::chrono::seconds(10),
                               [&] { return waiter->outcome.has_value(); }))
        return orlu::make_error("the main thread did not answer within 10 seconds");
    return std::move(*waiter->outcome);
}

} // namespace detail

Builder::Builder() : m_state(std::make_shared<StateStore>()) {}

Builder& Builder::service(Service service) {
    m_services.push_back(std::move(service));
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    m_invoke_handler = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

void Builder::state_managed_twice(const std::string& type) {
    orlu::process::must_not_fail(fmt::format("state for type {} is managed already", type),
                                 "framework");
}

orlu::Result<App> Builder::build(Context context, std::shared_ptr<Backend> backend) {
    if (!backend)
        return orlu::make_error("an application needs a backend");
    // Permission sets go in before the context is moved into AppState, whose acl is made from
    // them.
    detail::add_framework_permissions(context.permissions);
    for (auto& service : m_services)
        if (!service.permission_key.empty())
            context.permissions.add_set(service.permission_key, service.permissions);
    if (context.stored_files)
        const_cast<StoredFiles&>(*context.stored_files).setup();
    auto state =
        std::make_shared<detail::AppState>(std::move(context), std::move(backend), m_state);
    state->services = std::move(m_services);
    state->invoke_handler = std::move(m_invoke_handler);
    state->setup = std::move(m_setup);
    // Service setup needs a complete App handle, so it runs only after the state is filled. The
    // loop has not started, so whatever a service posts here is queued.
    App app(state);
    for (auto& service : state->services)
        if (service.setup)
            service.setup(app);
    return app;
}

App::App(std::shared_ptr<detail::AppState> state) : m_state(std::move(state)) {}

void App::run(RunEventHandler handler) {
    m_state->run_handler = std::move(handler);
    m_state->main_thread = std::this_thread::get_id();
    m_state->main_thread_known = true;
    {
        std::lock_guard guard(m_state->tasks_lock);
        // Moves on only from NotStarted, so a loop that is already gone is not revived.
        if (m_state->loop == detail::AppState::Loop::NotStarted)
            m_state->loop = detail::AppState::Loop::Running;
    }
    m_state->backend->run(*m_state);
}

orlu::Result<void> App::run_on_main_thread(std::function<void()> task) const {
    return m_state->post(std::move(task));
}

bool App::on_main_thread() const noexcept {
    return m_state->on_main_thread();
}

// Callable from any thread, as request_exit itself is posted to the main one. If the loop is gone
// the process ends directly with the code, and no handler is asked.
void App::exit(int code) const {
    auto state = m_state;
    auto posted = state->post([state, code] { state->request_exit(code); });
    if (!posted) {
        ORLU_ERROR("framework::app", "could not deliver the exit request: {}", posted.error().text);
        orlu::process::end(code);
    }
}

void App::restart() const {
    // Set before the request is posted, because on the main thread the exit may be carried out
    // inside post, and loop_ended reads the flag to choose between restarting and ending.
    m_state->restart_requested = true;
    auto state = m_state;
    auto posted = state->post([state] { state->request_exit(RESTART_EXIT_CODE); });
    if (!posted) {
        ORLU_ERROR("framework::app", "could not deliver the restart request: {}",
                   posted.error().text);
        if (auto again = process::start_again(); !again)
            ORLU_ERROR("framework::app", "could not start the program again: {}",
                       again.error().text);
        orlu::process::end(0);
    }
}

std::optional<WebviewWindow> App::get_webview_window(std::string_view label) const {
    std::lock_guard guard(m_state->windows_lock);
    auto it = m_state->windows.find(label);
    if (it == m_state->windows.end())
        return std::nullopt;
    return WebviewWindow(it->second);
}

std::vector<WebviewWindow> App::webview_windows() const {
    std::vector<WebviewWindow> out;
    std::lock_guard guard(m_state->windows_lock);
    for (const auto& [label, window] : m_state->windows)
        out.emplace_back(window);
    return out;
}

orlu::Result<void> App::add_capability(Capability capability) const {
    return m_state->acl.add(std::move(capability));
}

orlu::Result<void> App::add_capability(CapabilityBuilder capability) const {
    return add_capability(std::move(capability).build());
}

const Acl& App::acl() const {
    return m_state->acl;
}

const Identity& App::identity() const {
    return m_state->context.identity;
}

// Only builds the path: identifier `com.example.app` gives a folder of that name under the base.
// An empty one is refused, as it would name the shared base folder itself.
orlu::Result<std::filesystem::path> App::app_local_data_dir() const {
    auto base = m_state->backend->local_app_data_folder();
    if (!base)
        return std::move(base).error();
    if (m_state->context.identity.identifier.empty())
        return orlu::make_error("the application has no identifier to name its folders");
    return base.value() / m_state->context.identity.identifier;
}

orlu::Result<std::filesystem::path> App::app_log_dir() const {
    auto data = app_local_data_dir();
    if (!data)
        return std::move(data).error();
    return data.value() / "logs";
}

Backend& App::backend() const {
    return *m_state->backend;
}

StateStore& App::state_store() const {
    return *m_state->state;
}

} // namespace framework
