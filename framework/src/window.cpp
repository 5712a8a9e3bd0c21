/*
 * Connects the window handle given to the application, the shared WindowState behind it and the
 * backend's native window. The builder lists a state with the application, lets the backend create
 * the native window and returns a WebviewWindow sharing that state. Engine events come in through
 * the WindowState methods, which run the application's handlers. Operations on a WebviewWindow go
 * the other way, to the main thread, where the state is checked for a live native window first.
 * The state refers to the application weakly, so a handle that is kept too long does not keep the
 * application alive; its operations return errors instead.
 */
#include "framework/window.hpp"

#include "app_state.hpp"
#include "orlu/base/log.hpp"

#include <fmt/format.h>

namespace framework {
namespace detail {
namespace {

constexpr std::string_view TARGET = "framework::window";

// Handlers are application code called from noexcept methods, where an escaping exception would
// end the process. It is logged here instead, and the caller goes on with the result it held
// before the call.
template <typename F>
void guarded(std::string_view what, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& error) {
        ORLU_ERROR(TARGET, "the {} handler failed: {}", what, error.what());
    } catch (...) {
        ORLU_ERROR(TARGET, "the {} handler failed", what);
    }
}

} // namespace

WindowState::WindowState(std::weak_ptr<AppState> app_, std::string label_)
    : app(std::move(app_)), label(std::move(label_)) {}

WindowState::~WindowState() {
    release();
}

// Marks the window dead before anything is let go, so code that runs during the teardown already
// sees it as gone. A repeated call finds nothing left to release, which matters because the
// destructor calls this again.
void WindowState::release() noexcept {
    alive = false;
    // Tasks that never ran are released with what they hold.
    pending_tasks.clear();
    // Moved to a local first, so the member is already empty while the native window is being
    // destroyed and a callback from that destruction cannot reach it through the state.
    auto gone = std::move(native);
    gone.reset();
}

// The application hears of the request first, and the window is removed only if the event was not
// prevented. The locked owner keeps the application alive until both steps are done.
void WindowState::close_requested() noexcept {
    auto owner = app.lock();
    if (!owner || !alive)
        return;
    RunEvent event;
    event.kind = RunEvent::Kind::CloseRequested;
    event.label = label;
    owner->deliver(event);
    if (!event.prevented())
        owner->remove_window(label);
}

// Unlike close_requested, this removes the window without first delivering a CloseRequested event,
// so there is no chance to prevent it here.
void WindowState::destroyed() noexcept {
    auto owner = app.lock();
    if (!owner)
        return;
    owner->remove_window(label);
}

// With no handler installed the answer is yes; new_window and download start from the same kind of
// default.
bool WindowState::navigation(std::string_view url) noexcept {
    bool allowed = true;
    if (on_navigation)
        guarded("navigation", [&] { allowed = on_navigation(url); });
    return allowed;
}

NewWindowResponse WindowState::new_window(std::string_view url,
                                          const NewWindowFeatures& features) noexcept {
    NewWindowResponse response = NewWindowResponse::Allow;
    if (on_new_window)
        guarded("new-window", [&] { response = on_new_window(url, features); });
    return response;
}

bool WindowState::download(const DownloadEvent& event) noexcept {
    bool allowed = true;
    if (on_download)
        guarded("download", [&] { allowed = on_download(event); });
    return allowed;
}

// The handler gets a window handle built with shared_from_this, which works only when a shared_ptr
// already owns the state. The builder ensures this by creating the state with make_shared before
// the backend can report a load.
void WindowState::page_load(std::string_view url, PageLoadEvent event) noexcept {
    // Counted before the early return below, so the number moves on with each started load even
    // when no handler is installed.
    if (event == PageLoadEvent::Started)
        ++document;
    if (!on_page_load)
        return;
    WebviewWindow window(shared_from_this());
    guarded("page-load", [&] { on_page_load(window, url, event); });
}

// Runs the tasks that run_or_keep set aside. If the native window or its web view does not exist
// yet, the tasks stay queued and a later call can still run them.
void WindowState::webview_ready() noexcept {
    if (!native)
        return;
    auto webview = native->platform_webview();
    if (!webview)
        return;
    // The tasks are taken out before the loop, so one that adds to pending_tasks does not disturb
    // the iteration. The clear is needed because a moved-from container has unspecified contents.
    auto tasks = std::move(pending_tasks);
    pending_tasks.clear();
    for (auto& task : tasks)
        guarded("web-view", [&] { task(*webview); });
}

// A task runs at once if the web view is there and waits in pending_tasks if only the web view is
// missing. Without a live native window it is dropped unrun.
void WindowState::run_or_keep(WebviewTask task) noexcept {
    if (!alive || !native)
        return;
    if (auto webview = native->platform_webview()) {
        guarded("web-view", [&] { task(*webview); });
        return;
    }
    pending_tasks.push_back(std::move(task));
}

// Builds the script that gives a page its invoke function. Doubled braces are literal ones for
// fmt; the single pair receives post_function, which must be a JavaScript expression callable with
// one string. Each call stores its resolve and reject functions in pending under a new id. A first
// call invoke('save') posts {"id":1,"cmd":"save","args":{}}, and __frameworkAnswer(1, true, value)
// then resolves it. An answer with an unknown or already used id is ignored. Binary arguments
// travel as base64 in bytes, since JSON has no type for them.
std::string bridge_script(std::string_view post_function) {
    // The page reaches the application only through this object; the answer function resolves
    // only calls this page made itself.
    return fmt::format(R"JS((function () {{
  'use strict';
  if (window.__FRAMEWORK_BRIDGE__) return;
  var post = {};
  var pending = new Map();
  var next = 1;
  function base64(bytes) {{
    var text = '';
    for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
    return btoa(text);
  }}
  function invoke(cmd, args) {{
    return new Promise(function (resolve, reject) {{
      var id = next++;
      var message = {{ id: id, cmd: String(cmd) }};
      if (args instanceof ArrayBuffer) message.bytes = base64(new Uint8Array(args));
      else if (ArrayBuffer.isView(args))
        message.bytes = base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      else message.args = args === undefined ? {{}} : args;
      pending.set(id, {{ resolve: resolve, reject: reject }});
      try {{ post(JSON.stringify(message)); }} catch (e) {{ pending.delete(id); reject(String(e)); }}
    }});
  }}
  Object.defineProperty(window, '__frameworkAnswer', {{ value: function (id, ok, value) {{
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    (ok ? call.resolve : call.reject)(value);
  }} }});
  Object.defineProperty(window, '__FRAMEWORK_BRIDGE__', {{ value: Object.freeze({{ invoke: invoke }}) }});
}})();
)JS",
                       post_function);
}

} // namespace detail

WebviewWindow::WebviewWindow(std::shared_ptr<detail::WindowState> state)
    : m_state(std::move(state)) {}

// The reference points into the shared state, so it is valid only while some handle or the
// application still holds that state.
const std::string& WebviewWindow::label() const {
    return m_state->label;
}

// Only a snapshot when called off the main thread: the window may close right after the load.
bool WebviewWindow::exists() const {
    return m_state->alive.load();
}

namespace {

// Hands the operation to the main thread and returns its result. The window is checked inside the
// lambda, not before, because it may close between this call and the moment the main thread gets
// to it. Capturing the shared_ptr by value keeps the state alive until then.
orlu::Result<void> on_window(const std::shared_ptr<detail::WindowState>& window,
                             const std::function<orlu::Result<void>(NativeWindow&)>& operation) {
    auto app = window->app.lock();
    if (!app)
        return orlu::make_error(fmt::format("the window `{}` is gone", window->label));
    return detail::call_on_main(*app, [window, operation]() -> orlu::Result<void> {
        if (!window->alive || !window->native)
            return orlu::make_error(fmt::format("the window `{}` is gone", window->label));
        return operation(*window->native);
    });
}

} // namespace

orlu::Result<NativeHandle> WebviewWindow::native_handle() const {
    std::optional<NativeHandle> handle;
    // The result leaves through a local captured by reference, since on_window reports only
    // success or an error. This relies on call_on_main not returning while the operation could
    // still run. Success means the handle was set, so the dereference at the end is valid.
    auto outcome = on_window(m_state, [&handle](NativeWindow& native) -> orlu::Result<void> {
        auto got = native.native_handle();
        if (!got)
            return std::move(got).error();
        handle = got.value();
        return {};
    });
    if (!outcome)
        return std::move(outcome).error();
    return *handle;
}

// Each use defines one setter that forwards a single value. The name is used for both the
// WebviewWindow method and the NativeWindow method, so the two must be spelled alike.
#define FRAMEWORK_WINDOW_OPERATION(name, type)                                                     \
    orlu::Result<void> WebviewWindow::name(type value) const {                                     \
        return on_window(m_state, [value](NativeWindow& native) { return native.name(value); });   \
    }

FRAMEWORK_WINDOW_OPERATION(set_decorations, bool)
FRAMEWORK_WINDOW_OPERATION(set_resizable, bool)
FRAMEWORK_WINDOW_OPERATION(set_minimizable, bool)
FRAMEWORK_WINDOW_OPERATION(set_maximizable, bool)
FRAMEWORK_WINDOW_OPERATION(set_closable, bool)
FRAMEWORK_WINDOW_OPERATION(set_always_on_top, bool)
FRAMEWORK_WINDOW_OPERATION(set_always_on_bottom, bool)
FRAMEWORK_WINDOW_OPERATION(set_fullscreen, bool)
FRAMEWORK_WINDOW_OPERATION(set_inner_size, LogicalSize)
FRAMEWORK_WINDOW_OPERATION(set_zoom, double)
#undef FRAMEWORK_WINDOW_OPERATION

orlu::Result<void> WebviewWindow::set_title(std::string title) const {
    return on_window(m_state, [title](NativeWindow& native) { return native.set_title(title); });
}

orlu::Result<void> WebviewWindow::set_focus() const {
    return on_window(m_state, [](NativeWindow& native) { return native.set_focus(); });
}

orlu::Result<void> WebviewWindow::center() const {
    return on_window(m_state, [](NativeWindow& native) { return native.center(); });
}

orlu::Result<void> WebviewWindow::navigate(std::string url) const {
    return on_window(m_state, [url](NativeWindow& native) { return native.navigate(url); });
}

orlu::Result<void> WebviewWindow::reload() const {
    return on_window(m_state, [](NativeWindow& native) { return native.reload(); });
}

orlu::Result<std::string> WebviewWindow::url() const {
    std::string address;
    // Same arrangement as in native_handle: the address is written to a local while this call
    // waits.
    auto outcome = on_window(m_state, [&address](NativeWindow& native) -> orlu::Result<void> {
        auto got = native.url();
        if (!got)
            return std::move(got).error();
        address = std::move(got).value();
        return {};
    });
    if (!outcome)
        return std::move(outcome).error();
    return address;
}

// Success says only that the script was posted. It is skipped if the window is gone by the time it
// runs, and an error from the native eval is discarded, as there is no caller left to receive it.
orlu::Result<void> WebviewWindow::eval(std::string script) const {
    auto app = m_state->app.lock();
    if (!app)
        return orlu::make_error(std::string(LOOP_GONE));
    auto window = m_state;
    return app->post([window, script = std::move(script)] {
        if (window->alive && window->native)
            (void)window->native->eval(script);
    });
}

orlu::Result<void> WebviewWindow::with_webview(WebviewTask task) const {
    auto app = m_state->app.lock();
    if (!app)
        return orlu::make_error(std::string(LOOP_GONE));
    auto window = m_state;
    // Delivered as a message even from the main thread, as the engine's own objects may not be
    // ready yet when the window was just built.
    {
        // The loop check and the push share one lock, so a loop that is marked gone under that
        // lock cannot slip in between and leave the task in a queue that is no longer served.
        std::unique_lock guard(app->tasks_lock);
        if (app->loop == detail::AppState::Loop::Gone)
            return orlu::make_error(std::string(LOOP_GONE));
        // The lambda is mutable because it moves its captured task onward, so it is good for one
        // run only.
        app->tasks.push_back(
            [window, task = std::move(task)]() mutable { window->run_or_keep(std::move(task)); });
    }
    app->backend->wake();
    return {};
}

// Takes the same path as a close request from the engine, so the application may prevent it. The
// call reports success in that case too; exists() tells whether the window really went.
orlu::Result<void> WebviewWindow::close() const {
    auto window = m_state;
    auto app = window->app.lock();
    if (!app)
        return orlu::make_error(fmt::format("the window `{}` is gone", window->label));
    return detail::call_on_main(*app, [window]() -> orlu::Result<void> {
        if (!window->alive)
            return orlu::make_error(fmt::format("the window `{}` is gone", window->label));
        window->close_requested();
        return {};
    });
}

// Removes the window without a CloseRequested event, so unlike close it cannot be prevented that
// way. The lambda also holds the application, which keeps it alive during the removal.
orlu::Result<void> WebviewWindow::destroy() const {
    auto window = m_state;
    auto app = window->app.lock();
    if (!app)
        return orlu::make_error(fmt::format("the window `{}` is gone", window->label));
    return detail::call_on_main(*app, [app, window]() -> orlu::Result<void> {
        if (!window->alive)
            return orlu::make_error(fmt::format("the window `{}` is gone", window->label));
        app->remove_window(window->label);
        return {};
    });
}

WebviewWindowBuilder::WebviewWindowBuilder(const App& app, std::string label, WebviewUrl url)
    : m_app(app.inner()), m_url(std::move(url)) {
    m_options.label = std::move(label);
}

// Each use defines one chainable setter for a flag in m_options. The method and field names are
// given separately because they can differ, as with zoom_hotkeys_enabled and zoom_hotkeys.
#define FRAMEWORK_BUILDER_FLAG(name, field)                                                        \
    WebviewWindowBuilder& WebviewWindowBuilder::name(bool on) {                                    \
        m_options.field = on;                                                                      \
        return *this;                                                                              \
    }
FRAMEWORK_BUILDER_FLAG(resizable, resizable)
FRAMEWORK_BUILDER_FLAG(minimizable, minimizable)
FRAMEWORK_BUILDER_FLAG(maximizable, maximizable)
FRAMEWORK_BUILDER_FLAG(closable, closable)
FRAMEWORK_BUILDER_FLAG(decorations, decorations)
FRAMEWORK_BUILDER_FLAG(always_on_top, always_on_top)
FRAMEWORK_BUILDER_FLAG(always_on_bottom, always_on_bottom)
FRAMEWORK_BUILDER_FLAG(fullscreen, fullscreen)
FRAMEWORK_BUILDER_FLAG(visible, visible)
FRAMEWORK_BUILDER_FLAG(focused, focused)
FRAMEWORK_BUILDER_FLAG(incognito, incognito)
FRAMEWORK_BUILDER_FLAG(devtools, devtools)
FRAMEWORK_BUILDER_FLAG(zoom_hotkeys_enabled, zoom_hotkeys)
FRAMEWORK_BUILDER_FLAG(general_autofill, general_autofill)
#undef FRAMEWORK_BUILDER_FLAG

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
    m_options.title = std::move(title);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double width, double height) {
    m_options.inner_size = LogicalSize{width, height};
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::center() {
    m_options.center = true;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::data_directory(std::filesystem::path folder) {
    m_options.data_directory = std::move(folder);
    // Remembers that the folder was chosen explicitly, so build does not replace it with the
    // application's local data folder.
    m_data_directory_set = true;
    return *this;
}

WebviewWindowBuilder&
WebviewWindowBuilder::initialization_script_for_main_only(std::string script) {
    return initialization_script(std::move(script), true);
}

WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string script,
                                                                  bool main_frame_only) {
    m_options.init_scripts.push_back(InitScript{std::move(script), main_frame_only});
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(NavigationHandler handler) {
    m_on_navigation = std::move(handler);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_new_window(NewWindowHandler handler) {
    m_on_new_window = std::move(handler);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_download(DownloadHandler handler) {
    m_on_download = std::move(handler);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_page_load(PageLoadHandler handler) {
    m_on_page_load = std::move(handler);
    return *this;
}

// Options and handlers are copied, not moved, so the builder keeps its settings and can build
// again after a failure. A second build with the same label is refused while the first window is
// still listed.
orlu::Result<WebviewWindow> WebviewWindowBuilder::build() {
    auto& app = *m_app;
    if (!app.on_main_thread())
        return orlu::make_error("windows are created on the main thread");
    {
        // The label is checked here but listed further down under a second lock. As builds run
        // only on the main thread, a build on another thread cannot take the label in between.
        std::lock_guard guard(app.windows_lock);
        if (app.windows.contains(m_options.label))
            return orlu::make_error(
                fmt::format("a window labelled `{}` exists already", m_options.label));
    }

    WindowOptions options = m_options;
    if (m_url.kind == WebviewUrl::Kind::App) {
        std::string_view path = m_url.value;
        // Leading slashes are dropped because the format below adds one: "//index.html" and
        // "index.html" both end up as the local origin followed by "/index.html".
        while (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        options.url = fmt::format("{}/{}", app.backend->local_origin(), path);
    } else {
        options.url = m_url.value;
    }
    // The bridge first, then the services' page hooks, then the window's own scripts.
    std::vector<InitScript> scripts;
    // The flag limits the bridge to the main frame, so subframes do not get it from this script.
    scripts.push_back(InitScript{detail::bridge_script(app.backend->ipc_post_function()), true});
    for (const auto& service : app.services)
        for (const auto& script : service.scripts)
            scripts.push_back(script);
    for (auto& script : options.init_scripts)
        scripts.push_back(std::move(script));
    options.init_scripts = std::move(scripts);
    if (!options.icon && app.context.default_window_icon)
        options.icon = app.context.default_window_icon;
    if (!m_data_directory_set) {
        auto folder = App(m_app).app_local_data_dir();
        if (folder)
            options.data_directory = folder.value();
        else
            ORLU_WARN(detail::TARGET,
                      "could not resolve the local data folder, so the web view keeps its "
                      "default: {}",
                      folder.error().text);
    }

    auto window = std::make_shared<detail::WindowState>(m_app, options.label);
    window->on_navigation = m_on_navigation;
    window->on_new_window = m_on_new_window;
    window->on_download = m_on_download;
    window->on_page_load = m_on_page_load;
    // Listed before the backend makes it: an engine may report the first load while creating.
    {
        std::lock_guard guard(app.windows_lock);
        app.windows.emplace(options.label, window);
    }
    auto native = app.backend->create_window(options, *window);
    if (!native) {
        {
            // The window was listed before it was created, so a failure has to unlist it or the
            // label would stay taken. Clearing alive afterwards tells holders of a handle obtained
            // during creation that the window is gone.
            std::lock_guard guard(app.windows_lock);
            app.windows.erase(options.label);
        }
        window->alive = false;
        return std::move(native).error();
    }
    // A callback during create_window may have released the state already. The new native window
    // was not stored there yet, so it is still owned by the local result and is destroyed on
    // return.
    if (!window->alive)
        return orlu::make_error(
            fmt::format("the window `{}` was closed while it was created", options.label));
    // Must come before webview_ready, which does nothing while native is empty.
    window->native = std::move(native).value();
    window->webview_ready();
    return WebviewWindow(window);
}

} // namespace framework
