#pragma once
// Web-view windows: the builder with every option, and the handle whose operations answer success
// or an error. The handle may be copied to any thread; operations called elsewhere than on the
// main thread are carried out there.

#include "framework/backend.hpp"
#include "framework/engine.hpp"
#include "orlu/base/result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

class App;

namespace detail {
struct AppState;
struct WindowState;
} // namespace detail

// A page of the application (served on the local origin) or an outside address.
struct WebviewUrl {
    enum class Kind : std::uint8_t { App, External };
    Kind kind = Kind::App;
    std::string value;

    static WebviewUrl app(std::string path) { return {Kind::App, std::move(path)}; }
    static WebviewUrl external(std::string url) { return {Kind::External, std::move(url)}; }
};

class WebviewWindow;

using NavigationHandler = std::function<bool(std::string_view url)>;
using NewWindowHandler =
    std::function<NewWindowResponse(std::string_view url, const NewWindowFeatures& features)>;
using DownloadHandler = std::function<bool(const DownloadEvent& event)>;
using PageLoadHandler =
    std::function<void(const WebviewWindow& window, std::string_view url, PageLoadEvent event)>;
using WebviewTask = std::function<void(const engine::PlatformWebview& webview)>;

class WebviewWindow {
public:
    explicit WebviewWindow(std::shared_ptr<detail::WindowState> state);

    [[nodiscard]] const std::string& label() const;
    // False once the window was destroyed; every operation then fails.
    [[nodiscard]] bool exists() const;

    [[nodiscard]] orlu::Result<NativeHandle> native_handle() const;
    [[nodiscard]] orlu::Result<void> set_title(std::string title) const;
    [[nodiscard]] orlu::Result<void> set_decorations(bool on) const;
    [[nodiscard]] orlu::Result<void> set_resizable(bool on) const;
    [[nodiscard]] orlu::Result<void> set_minimizable(bool on) const;
    [[nodiscard]] orlu::Result<void> set_maximizable(bool on) const;
    [[nodiscard]] orlu::Result<void> set_closable(bool on) const;
    [[nodiscard]] orlu::Result<void> set_always_on_top(bool on) const;
    [[nodiscard]] orlu::Result<void> set_always_on_bottom(bool on) const;
    [[nodiscard]] orlu::Result<void> set_fullscreen(bool on) const;
    [[nodiscard]] orlu::Result<void> set_focus() const;
    [[nodiscard]] orlu::Result<void> set_inner_size(LogicalSize size) const;
    [[nodiscard]] orlu::Result<void> center() const;
    [[nodiscard]] orlu::Result<void> navigate(std::string url) const;
    [[nodiscard]] orlu::Result<void> reload() const;
    [[nodiscard]] orlu::Result<void> set_zoom(double factor) const;
    [[nodiscard]] orlu::Result<std::string> url() const;

    // Runs the script in the main frame of the page loaded then. Any thread: from the main thread
    // at once, otherwise queued; fails only when the event loop is gone.
    [[nodiscard]] orlu::Result<void> eval(std::string script) const;

    // Delivers the task to the main thread, where it runs with the engine objects once the web
    // view exists. Fails only when the event loop is gone; a task that never runs is released.
    [[nodiscard]] orlu::Result<void> with_webview(WebviewTask task) const;

    // Asks to close the window as the user would (a CloseRequested event that may be prevented).
    [[nodiscard]] orlu::Result<void> close() const;
    // Destroys the window at once.
    [[nodiscard]] orlu::Result<void> destroy() const;

    [[nodiscard]] const std::shared_ptr<detail::WindowState>& state() const { return m_state; }

private:
    std::shared_ptr<detail::WindowState> m_state;
};

class WebviewWindowBuilder {
public:
    WebviewWindowBuilder(const App& app, std::string label, WebviewUrl url);

    WebviewWindowBuilder& title(std::string title);
    WebviewWindowBuilder& inner_size(double width, double height);
    WebviewWindowBuilder& center();
    WebviewWindowBuilder& resizable(bool on);
    WebviewWindowBuilder& minimizable(bool on);
    WebviewWindowBuilder& maximizable(bool on);
    WebviewWindowBuilder& closable(bool on);
    WebviewWindowBuilder& decorations(bool on);
    WebviewWindowBuilder& always_on_top(bool on);
    WebviewWindowBuilder& always_on_bottom(bool on);
    WebviewWindowBuilder& fullscreen(bool on);
    WebviewWindowBuilder& visible(bool on);
    WebviewWindowBuilder& focused(bool on);
    WebviewWindowBuilder& incognito(bool on);
    WebviewWindowBuilder& devtools(bool on);
    WebviewWindowBuilder& zoom_hotkeys_enabled(bool on);
    WebviewWindowBuilder& general_autofill(bool on);
    WebviewWindowBuilder& data_directory(std::filesystem::path folder);
    // Runs at document start in the main frame of every page, before the page's own scripts.
    WebviewWindowBuilder& initialization_script_for_main_only(std::string script);
    WebviewWindowBuilder& initialization_script(std::string script, bool main_frame_only);

    WebviewWindowBuilder& on_navigation(NavigationHandler handler);
    WebviewWindowBuilder& on_new_window(NewWindowHandler handler);
    WebviewWindowBuilder& on_download(DownloadHandler handler);
    WebviewWindowBuilder& on_page_load(PageLoadHandler handler);

    [[nodiscard]] const WindowOptions& options() const { return m_options; }

    // Main thread only. Fails when the label is taken or the backend cannot make the window.
    [[nodiscard]] orlu::Result<WebviewWindow> build();

private:
    std::shared_ptr<detail::AppState> m_app;
    WebviewUrl m_url;
    WindowOptions m_options;
    bool m_data_directory_set = false;
    NavigationHandler m_on_navigation;
    NewWindowHandler m_on_new_window;
    DownloadHandler m_on_download;
    PageLoadHandler m_on_page_load;
};

} // namespace framework
