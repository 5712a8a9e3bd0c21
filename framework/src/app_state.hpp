#pragma once
// The application's and windows' inner state, shared by the handles.

#include "framework/app.hpp"
#include "worker_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace framework::detail {

struct WindowState;

struct AppState final : LoopHost, std::enable_shared_from_this<AppState> {
    AppState(Context context, std::shared_ptr<Backend> backend, std::shared_ptr<StateStore> state);
    ~AppState() override;

    // LoopHost
    void loop_started() noexcept override;
    void run_tasks() noexcept override;
    void loop_ended() noexcept override;
    void exit_requested() noexcept override;
    void session_ending() noexcept override;
    void shortcut_event(const Shortcut& shortcut, ShortcutState state) noexcept override;
    LocalResponse serve_local(const LocalRequest& request) noexcept override;

    [[nodiscard]] App handle() { return App(shared_from_this()); }
    [[nodiscard]] bool on_main_thread() const noexcept;
    [[nodiscard]] orlu::Result<void> post(std::function<void()> task);

    // Main thread.
    void deliver(RunEvent& event) noexcept;
    void request_exit(std::optional<int> code) noexcept;
    void remove_window(const std::string& label) noexcept;
    void end_process(int code) noexcept;

    std::shared_ptr<Backend> backend;
    Context context;
    Acl acl;
    std::shared_ptr<StateStore> state;
    std::vector<Service> services;
    InvokeHandler invoke_handler;
    SetupHook setup;
    RunEventHandler run_handler;
    WorkerPool pool;

    enum class Loop : std::uint8_t { NotStarted, Running, Gone };
    mutable std::mutex tasks_lock;
    std::deque<std::function<void()>> tasks;
    Loop loop = Loop::NotStarted;
    std::atomic<bool> main_thread_known{false};
    std::thread::id main_thread;

    mutable std::mutex windows_lock;
    std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;

    std::atomic<bool> restart_requested{false};
    bool quitting = false;
    bool process_ended = false;
    bool started = false;
    int exit_code = 0;
};

struct WindowState final : WindowHost, std::enable_shared_from_this<WindowState> {
    WindowState(std::weak_ptr<AppState> app, std::string label);
    ~WindowState() override;

    // WindowHost
    void close_requested() noexcept override;
    void destroyed() noexcept override;
    bool navigation(std::string_view url) noexcept override;
    NewWindowResponse new_window(std::string_view url,
                                 const NewWindowFeatures& features) noexcept override;
    bool download(const DownloadEvent& event) noexcept override;
    void page_load(std::string_view url, PageLoadEvent event) noexcept override;
    void ipc_message(std::string_view message, std::string_view page_url) noexcept override;
    void webview_ready() noexcept override;

    // Main thread: releases the native window.
    void release() noexcept;
    // Main thread: runs the task now when the engine is ready, else keeps it for later.
    void run_or_keep(WebviewTask task) noexcept;

    std::weak_ptr<AppState> app;
    std::string label;
    std::atomic<bool> alive{true};
    // Counts the documents the window has started loading; an answer goes only to the document
    // that made the call.
    std::atomic<std::uint64_t> document{0};
    std::unique_ptr<NativeWindow> native; // main thread only

    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    DownloadHandler on_download;
    PageLoadHandler on_page_load;
    std::vector<WebviewTask> pending_tasks;
};

struct InvokeState {
    explicit InvokeState(App owner) : app(std::move(owner)) {}

    App app;
    std::string command;
    InvokeBody body;
    std::string page_url;
    std::string window_label;
    std::uint64_t id = 0;
    std::uint64_t document = 0;
    std::weak_ptr<WindowState> window;
    std::atomic<bool> answered{false};

    // Any thread; the first answer wins.
    void answer(bool ok, std::string value) noexcept;
};

// The bridge every window's pages get, sending through the backend's post function.
std::string bridge_script(std::string_view post_function);

// Carried out on the main thread: at once there, else posted and waited for.
orlu::Result<void> call_on_main(AppState& app,
                                const std::function<orlu::Result<void>()>& operation);

} // namespace framework::detail
