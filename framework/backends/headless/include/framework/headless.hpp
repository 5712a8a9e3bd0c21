#pragma once
// The headless backend: deterministic and in-process. The test's own thread is the main thread
// and pumps the loop; windows record their state and every operation; pages are simulated by the
// test (loads, navigations, new windows, downloads, IPC calls from a chosen page address), and the
// web engine is a scriptable fake whose events the test raises.

#include "framework/backend.hpp"
#include "framework/engine.hpp"
#include "framework/headless_engine.hpp"
#include "framework/origins.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace framework::headless {

struct IpcAnswer {
    bool ok = false;
    nlohmann::json value; // the resolved value, or the rejection's text as a JSON string
};

class Backend;

class Window final : public NativeWindow {
public:
    Window(Backend& backend, WindowOptions options, WindowHost& host, std::uintptr_t number);
    ~Window() override;

    [[nodiscard]] const WindowOptions& options() const { return m_options; }

    // The window's state as the operations left it.
    struct State {
        std::string title;
        bool decorations, resizable, minimizable, maximizable, closable;
        bool always_on_top, always_on_bottom, fullscreen, visible, focused;
        std::optional<LogicalSize> inner_size;
        bool centered;
        double zoom = 1.0;
        std::string url;
    };
    [[nodiscard]] const State& state() const { return m_state; }
    // Every operation, as "name(argument)", in order ("set_decorations(false)").
    [[nodiscard]] const std::vector<std::string>& operations() const { return m_operations; }
    [[nodiscard]] const std::vector<std::string>& navigations() const { return m_navigations; }
    [[nodiscard]] const std::vector<std::string>& evaluated_scripts() const { return m_scripts; }
    // The named operation ("set_fullscreen", "navigate", "native_handle", ...) fails from now on.
    void fail_operation(std::string name, std::string error);
    void clear_failures() { m_failures.clear(); }
    // The native handle this window answers (a headless one by default).
    void set_native_handle(NativeHandle handle) { m_handle = handle; }

    // Simulated pages. A navigation asks the navigation handler; a load reports its start and end.
    bool start_navigation(std::string url);
    void start_load(std::string url);
    void finish_load(std::string url);
    // A navigation that the handler allows, then its load started and finished.
    bool load(std::string url);
    NewWindowResponse request_new_window(std::string url, NewWindowFeatures features = {});
    bool request_download(std::string url);
    void finish_download(std::string url, bool success);
    void request_close();

    // Calls a command as a page at `page_url` would; answers the call's id.
    std::uint64_t invoke(std::string page_url, std::string command,
                         nlohmann::json args = nlohmann::json::object());
    std::uint64_t invoke_bytes(std::string page_url, std::string command,
                               std::vector<std::uint8_t> bytes);
    void send_ipc_text(std::string text, std::string page_url);
    [[nodiscard]] std::optional<IpcAnswer> answer(std::uint64_t id) const;

    // The engine; ready at creation unless the backend was told otherwise.
    [[nodiscard]] Engine& engine() { return m_engine; }
    void make_webview_ready();
    [[nodiscard]] bool webview_ready() const { return m_ready; }
    [[nodiscard]] bool destroyed_by_core() const { return m_destroyed; }

    // NativeWindow
    orlu::Result<NativeHandle> native_handle() override;
    orlu::Result<void> set_title(std::string_view title) override;
    orlu::Result<void> set_decorations(bool on) override;
    orlu::Result<void> set_resizable(bool on) override;
    orlu::Result<void> set_minimizable(bool on) override;
    orlu::Result<void> set_maximizable(bool on) override;
    orlu::Result<void> set_closable(bool on) override;
    orlu::Result<void> set_always_on_top(bool on) override;
    orlu::Result<void> set_always_on_bottom(bool on) override;
    orlu::Result<void> set_fullscreen(bool on) override;
    orlu::Result<void> set_focus() override;
    orlu::Result<void> set_inner_size(LogicalSize size) override;
    orlu::Result<void> center() override;
    orlu::Result<void> navigate(std::string_view url) override;
    orlu::Result<void> eval(std::string_view script) override;
    orlu::Result<void> reload() override;
    orlu::Result<void> set_zoom(double factor) override;
    orlu::Result<std::string> url() override;
    std::optional<engine::PlatformWebview> platform_webview() override;
    void deliver_ipc_answer(std::uint64_t id, bool ok, std::string_view value) override;

private:
    orlu::Result<void> record(std::string name, std::string argument);

    Backend& m_backend;
    WindowOptions m_options;
    WindowHost& m_host;
    State m_state;
    NativeHandle m_handle;
    std::vector<std::string> m_operations;
    std::vector<std::string> m_navigations;
    std::vector<std::string> m_scripts;
    std::map<std::string, std::string, std::less<>> m_failures;
    std::map<std::uint64_t, IpcAnswer> m_answers;
    std::uint64_t m_next_call = 1;
    Engine m_engine;
    bool m_ready = false;
    bool m_destroyed = false;
};

class Backend final : public framework::Backend {
public:
    struct Options {
        std::string local_origin{LOCAL_HTTP_ORIGIN};
        // The local application-data folder; none makes resolving it fail.
        std::optional<std::filesystem::path> local_app_data =
            std::filesystem::path("headless-data");
        bool webview_ready_at_creation = true;
    };

    Backend();
    explicit Backend(Options options);
    ~Backend() override;

    // The loop.
    [[nodiscard]] bool running() const { return m_host != nullptr && !m_ended; }
    [[nodiscard]] bool ended() const { return m_ended; }
    // Runs the tasks queued so far and those they queue; answers how many rounds ran.
    std::size_t pump();
    // Pumps until `done` holds, waiting for other threads' tasks, for at most `limit`.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    // The platform asks to exit without a code.
    void request_exit();
    // The session ends (the process would end when this returns).
    void end_session();

    // Windows.
    [[nodiscard]] Window* window(std::string_view label);
    [[nodiscard]] std::vector<std::string> window_labels() const;
    [[nodiscard]] std::size_t windows_created() const { return m_created; }
    void fail_window_creation(std::optional<std::string> error) {
        m_create_failure = std::move(error);
    }

    // The local origin, as a page's request would reach it.
    [[nodiscard]] LocalResponse fetch_local(std::string url);

    // Dialogs.
    struct ShownDialog {
        MessageDialogOptions options;
        bool open = true;
    };
    [[nodiscard]] std::vector<ShownDialog> dialogs() const;
    [[nodiscard]] std::size_t open_dialogs() const;
    // Answers the oldest open dialog; false when none is open.
    bool answer_dialog(bool ok);
    void fail_dialogs(std::optional<std::string> error) { m_dialog_failure = std::move(error); }

    // Shortcuts.
    [[nodiscard]] std::vector<Shortcut> registered_shortcuts() const;
    void fail_shortcut_registration(std::optional<std::string> error) {
        m_shortcut_failure = std::move(error);
    }
    void press(const Shortcut& shortcut);
    void release(const Shortcut& shortcut);

    void set_local_app_data(std::optional<std::filesystem::path> folder) {
        m_options.local_app_data = std::move(folder);
    }

    // framework::Backend
    std::string_view name() const noexcept override { return "headless"; }
    void run(LoopHost& host) override;
    void wake() noexcept override;
    void quit() override;
    orlu::Result<std::unique_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                              WindowHost& host) override;
    std::string_view local_origin() const noexcept override { return m_options.local_origin; }
    std::string_view ipc_post_function() const noexcept override;
    orlu::Result<void> show_message_dialog(const MessageDialogOptions& options,
                                           std::function<void(bool ok)> closed) override;
    orlu::Result<void> register_shortcut(const Shortcut& shortcut) override;
    orlu::Result<void> unregister_shortcut(const Shortcut& shortcut) override;
    orlu::Result<std::filesystem::path> local_app_data_folder() override;
    void detach() noexcept override;

    // Internal: windows leave the registry when the core destroys them.
    void forget(Window* window);
    // Internal: ends the loop when an event asked it to quit (may destroy every window).
    void settle();

private:
    Options m_options;
    LoopHost* m_host = nullptr;
    bool m_quit = false;
    bool m_ended = false;
    std::mutex m_wake_lock;
    std::condition_variable m_woken_signal;
    bool m_woken = false;
    std::map<std::string, Window*, std::less<>> m_windows;
    std::size_t m_created = 0;
    std::optional<std::string> m_create_failure;
    struct Dialog {
        ShownDialog shown;
        std::function<void(bool)> closed;
    };
    std::vector<Dialog> m_dialogs;
    std::optional<std::string> m_dialog_failure;
    std::vector<Shortcut> m_shortcuts;
    std::optional<std::string> m_shortcut_failure;
};

} // namespace framework::headless
