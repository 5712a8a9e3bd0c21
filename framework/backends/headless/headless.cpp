// The headless backend: the test's thread is the main thread and pumps; nothing is drawn.

#include "framework/headless.hpp"

#include <fmt/format.h>

namespace framework::headless {
namespace {

std::string flag(bool on) {
    return on ? "true" : "false";
}

std::string size_text(LogicalSize size) {
    return fmt::format("{}x{}", size.width, size.height);
}

} // namespace

Window::Window(Backend& backend, WindowOptions options, WindowHost& host, std::uintptr_t number)
    : m_backend(backend), m_options(std::move(options)),
      m_host(host), m_handle{NativeHandle::Kind::Headless, number} {
    m_state.title = m_options.title;
    m_state.decorations = m_options.decorations;
    m_state.resizable = m_options.resizable;
    m_state.minimizable = m_options.minimizable;
    m_state.maximizable = m_options.maximizable;
    m_state.closable = m_options.closable;
    m_state.always_on_top = m_options.always_on_top;
    m_state.always_on_bottom = m_options.always_on_bottom;
    m_state.fullscreen = m_options.fullscreen;
    m_state.visible = m_options.visible;
    m_state.focused = m_options.focused;
    m_state.inner_size = m_options.inner_size;
    m_state.centered = m_options.center;
    m_state.url = m_options.url;
}

Window::~Window() {
    m_destroyed = true;
    m_backend.forget(this);
}

void Window::fail_operation(std::string name, std::string error) {
    m_failures[std::move(name)] = std::move(error);
}

orlu::Result<void> Window::record(std::string name, std::string argument) {
    m_operations.push_back(fmt::format("{}({})", name, argument));
    if (auto it = m_failures.find(name); it != m_failures.end())
        return orlu::make_error(it->second);
    return {};
}

orlu::Result<NativeHandle> Window::native_handle() {
    ORLU_TRY(record("native_handle", ""));
    return m_handle;
}

orlu::Result<void> Window::set_title(std::string_view title) {
    ORLU_TRY(record("set_title", std::string(title)));
    m_state.title = std::string(title);
    return {};
}

#define HEADLESS_FLAG_OPERATION(name, field)                                                       \
    orlu::Result<void> Window::name(bool on) {                                                     \
        ORLU_TRY(record(#name, flag(on)));                                                         \
        m_state.field = on;                                                                        \
        return {};                                                                                 \
    }
HEADLESS_FLAG_OPERATION(set_decorations, decorations)
HEADLESS_FLAG_OPERATION(set_resizable, resizable)
HEADLESS_FLAG_OPERATION(set_minimizable, minimizable)
HEADLESS_FLAG_OPERATION(set_maximizable, maximizable)
HEADLESS_FLAG_OPERATION(set_closable, closable)
HEADLESS_FLAG_OPERATION(set_always_on_top, always_on_top)
HEADLESS_FLAG_OPERATION(set_always_on_bottom, always_on_bottom)
HEADLESS_FLAG_OPERATION(set_fullscreen, fullscreen)
#undef HEADLESS_FLAG_OPERATION

orlu::Result<void> Window::set_focus() {
    ORLU_TRY(record("set_focus", ""));
    m_state.focused = true;
    return {};
}

orlu::Result<void> Window::set_inner_size(LogicalSize size) {
    ORLU_TRY(record("set_inner_size", size_text(size)));
    m_state.inner_size = size;
    return {};
}

orlu::Result<void> Window::center() {
    ORLU_TRY(record("center", ""));
    m_state.centered = true;
    return {};
}

orlu::Result<void> Window::navigate(std::string_view url) {
    ORLU_TRY(record("navigate", std::string(url)));
    m_navigations.emplace_back(url);
    m_state.url = std::string(url);
    return {};
}

orlu::Result<void> Window::eval(std::string_view script) {
    ORLU_TRY(record("eval", std::string(script)));
    m_scripts.emplace_back(script);
    return {};
}

orlu::Result<void> Window::reload() {
    return record("reload", "");
}

orlu::Result<void> Window::set_zoom(double factor) {
    ORLU_TRY(record("set_zoom", fmt::format("{}", factor)));
    m_state.zoom = factor;
    return {};
}

orlu::Result<std::string> Window::url() {
    ORLU_TRY(record("url", ""));
    return m_state.url;
}

std::optional<engine::PlatformWebview> Window::platform_webview() {
    if (!m_ready)
        return std::nullopt;
    return m_engine.platform_webview();
}

void Window::make_webview_ready() {
    if (m_ready)
        return;
    m_ready = true;
    m_host.webview_ready();
}

void Window::deliver_ipc_answer(std::uint64_t id, bool ok, std::string_view value) {
    auto parsed = nlohmann::json::parse(value, nullptr, false);
    m_answers[id] =
        IpcAnswer{ok, parsed.is_discarded() ? nlohmann::json(std::string(value)) : parsed};
}

bool Window::start_navigation(std::string url) {
    const bool allowed = m_host.navigation(url);
    if (allowed)
        m_state.url = url;
    return allowed;
}

void Window::start_load(std::string url) {
    m_state.url = url;
    m_host.page_load(url, PageLoadEvent::Started);
}

void Window::finish_load(std::string url) {
    m_state.url = url;
    m_host.page_load(url, PageLoadEvent::Finished);
}

bool Window::load(std::string url) {
    if (!start_navigation(url))
        return false;
    start_load(url);
    finish_load(url);
    return true;
}

NewWindowResponse Window::request_new_window(std::string url, NewWindowFeatures features) {
    return m_host.new_window(url, features);
}

bool Window::request_download(std::string url) {
    DownloadEvent event;
    event.kind = DownloadEvent::Kind::Requested;
    event.url = std::move(url);
    return m_host.download(event);
}

void Window::finish_download(std::string url, bool success) {
    DownloadEvent event;
    event.kind = DownloadEvent::Kind::Finished;
    event.url = std::move(url);
    event.success = success;
    (void)m_host.download(event);
}

void Window::request_close() {
    auto& backend = m_backend;
    m_host.close_requested();
    backend.settle();
}

std::uint64_t Window::invoke(std::string page_url, std::string command, nlohmann::json args) {
    const auto id = m_next_call++;
    nlohmann::json message = {{"id", id}, {"cmd", std::move(command)}, {"args", std::move(args)}};
    auto& backend = m_backend;
    m_host.ipc_message(message.dump(), page_url);
    backend.settle();
    return id;
}

std::uint64_t Window::invoke_bytes(std::string page_url, std::string command,
                                   std::vector<std::uint8_t> bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        encoded += ALPHABET[(n >> 18) & 63];
        encoded += ALPHABET[(n >> 12) & 63];
        encoded += ALPHABET[(n >> 6) & 63];
        encoded += ALPHABET[n & 63];
    }
    if (i < bytes.size()) {
        std::uint32_t n = bytes[i] << 16;
        if (i + 1 < bytes.size())
            n |= bytes[i + 1] << 8;
        encoded += ALPHABET[(n >> 18) & 63];
        encoded += ALPHABET[(n >> 12) & 63];
        encoded += i + 1 < bytes.size() ? ALPHABET[(n >> 6) & 63] : '=';
        encoded += '=';
    }
    const auto id = m_next_call++;
    nlohmann::json message = {{"id", id}, {"cmd", std::move(command)}, {"bytes", encoded}};
    auto& backend = m_backend;
    m_host.ipc_message(message.dump(), page_url);
    backend.settle();
    return id;
}

void Window::send_ipc_text(std::string text, std::string page_url) {
    m_host.ipc_message(text, page_url);
}

std::optional<IpcAnswer> Window::answer(std::uint64_t id) const {
    auto it = m_answers.find(id);
    if (it == m_answers.end())
        return std::nullopt;
    return it->second;
}

Backend::Backend() : Backend(Options{}) {}

Backend::Backend(Options options) : m_options(std::move(options)) {}

Backend::~Backend() = default;

void Backend::run(LoopHost& host) {
    m_host = &host;
    host.loop_started();
    settle();
}

void Backend::wake() noexcept {
    {
        std::lock_guard guard(m_wake_lock);
        m_woken = true;
    }
    m_woken_signal.notify_all();
}

void Backend::quit() {
    m_quit = true;
}

void Backend::settle() {
    if (m_quit && !m_ended && m_host) {
        m_ended = true;
        m_host->loop_ended();
    }
}

std::size_t Backend::pump() {
    std::size_t rounds = 0;
    // Bounded: a task that keeps queueing itself cannot hold the test forever.
    while (rounds < 10000 && m_host && !m_ended) {
        {
            std::lock_guard guard(m_wake_lock);
            if (!m_woken)
                break;
            m_woken = false;
        }
        m_host->run_tasks();
        ++rounds;
        settle();
    }
    settle();
    return rounds;
}

bool Backend::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump();
        if (done())
            return true;
        std::unique_lock guard(m_wake_lock);
        if (!m_woken_signal.wait_until(guard, deadline, [this] { return m_woken; })) {
            guard.unlock();
            pump();
            return done();
        }
    }
}

void Backend::request_exit() {
    if (m_host && !m_ended)
        m_host->exit_requested();
    settle();
}

void Backend::end_session() {
    if (m_host && !m_ended)
        m_host->session_ending();
    settle();
}

Window* Backend::window(std::string_view label) {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

std::vector<std::string> Backend::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : m_windows)
        labels.push_back(label);
    return labels;
}

void Backend::forget(Window* window) {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->second == window) {
            m_windows.erase(it);
            return;
        }
    }
}

orlu::Result<std::unique_ptr<NativeWindow>> Backend::create_window(const WindowOptions& options,
                                                                   WindowHost& host) {
    if (m_create_failure)
        return orlu::make_error(*m_create_failure);
    auto window = std::make_unique<Window>(*this, options, host, ++m_created);
    m_windows[options.label] = window.get();
    if (m_options.webview_ready_at_creation)
        window->make_webview_ready();
    return std::unique_ptr<NativeWindow>(std::move(window));
}

std::string_view Backend::ipc_post_function() const noexcept {
    return "function (message) { window.__headlessMessages = (window.__headlessMessages || "
           "[]).concat([message]); }";
}

LocalResponse Backend::fetch_local(std::string url) {
    if (!m_host)
        return LocalResponse{500, {}, {}};
    LocalRequest request;
    request.url = std::move(url);
    return m_host->serve_local(request);
}

orlu::Result<void> Backend::show_message_dialog(const MessageDialogOptions& options,
                                                std::function<void(bool ok)> closed) {
    if (m_dialog_failure)
        return orlu::make_error(*m_dialog_failure);
    m_dialogs.push_back(Dialog{ShownDialog{options, true}, std::move(closed)});
    return {};
}

std::vector<Backend::ShownDialog> Backend::dialogs() const {
    std::vector<ShownDialog> out;
    for (const auto& dialog : m_dialogs)
        out.push_back(dialog.shown);
    return out;
}

std::size_t Backend::open_dialogs() const {
    std::size_t open = 0;
    for (const auto& dialog : m_dialogs)
        open += dialog.shown.open ? 1 : 0;
    return open;
}

bool Backend::answer_dialog(bool ok) {
    for (auto& dialog : m_dialogs) {
        if (!dialog.shown.open)
            continue;
        dialog.shown.open = false;
        auto closed = std::move(dialog.closed);
        if (closed)
            closed(ok);
        return true;
    }
    return false;
}

orlu::Result<void> Backend::register_shortcut(const Shortcut& shortcut) {
    if (m_shortcut_failure)
        return orlu::make_error(*m_shortcut_failure);
    m_shortcuts.push_back(shortcut);
    return {};
}

orlu::Result<void> Backend::unregister_shortcut(const Shortcut& shortcut) {
    std::erase(m_shortcuts, shortcut);
    return {};
}

std::vector<Shortcut> Backend::registered_shortcuts() const {
    return m_shortcuts;
}

void Backend::press(const Shortcut& shortcut) {
    if (m_host && !m_ended)
        m_host->shortcut_event(shortcut, ShortcutState::Pressed);
    settle();
}

void Backend::release(const Shortcut& shortcut) {
    if (m_host && !m_ended)
        m_host->shortcut_event(shortcut, ShortcutState::Released);
    settle();
}

orlu::Result<std::filesystem::path> Backend::local_app_data_folder() {
    if (!m_options.local_app_data)
        return orlu::make_error("the local application-data folder could not be resolved");
    return *m_options.local_app_data;
}

void Backend::detach() noexcept {
    m_host = nullptr;
    m_windows.clear();
}

} // namespace framework::headless
