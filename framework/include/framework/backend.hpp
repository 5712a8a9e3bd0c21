#pragma once
// What a platform backend provides to the framework's portable core, and what the core offers it
// back. A backend is one object (the loop, window creation, dialogs, shortcuts, folders) plus one
// NativeWindow per window. The core owns the task queue, the window registry, IPC with its checks,
// the local origin's answers, managed state and exit/restart; the backend only translates.
//
// Threads: every call here is made on the main thread (the thread that called Backend::run),
// except Backend::wake and LoopHost::serve_local, which any thread may call. Hooks never throw.
//
// Local pages: the core resolves an application page ("index.html") to local_origin() + "/" +
// path. The backend answers requests for either local origin (custom scheme, any host; or http
// with LOCAL_HOST) by calling LoopHost::serve_local and sending back the response as it is.
//
// The page bridge: the core gives every window initialization scripts (WindowOptions::
// init_scripts), among them the bridge, which sends each call as one text through the backend's
// ipc_post_function(). The backend hands every received text to WindowHost::ipc_message together
// with the address of the page that sent it, as the engine knows it (never as the page claims).
// Answers come back through NativeWindow::deliver_ipc_answer, which by default evaluates the
// bridge's answer function in the page.

#include "framework/engine.hpp"
#include "framework/shortcut.hpp"
#include "orlu/base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework {

// A window's native handle, tagged with the kind of window system it belongs to.
struct NativeHandle {
    enum class Kind : std::uint8_t { Win32, Gtk, Headless };
    Kind kind = Kind::Headless;
    std::uintptr_t value = 0; // HWND, GtkWindow*, or a headless window's number

    friend bool operator==(const NativeHandle&, const NativeHandle&) = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

// An RGBA image, 8 bits per channel, rows top to bottom.
struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct InitScript {
    std::string source;
    // Runs at document start in the main frame only (never in sub-frames).
    bool main_frame_only = true;
};

// Everything a window is created with. Defaults: visible, focused, decorated, resizable,
// minimizable, maximizable, closable, not on top, no fixed size, not centred.
struct WindowOptions {
    std::string label;
    std::string url; // absolute; application pages already resolved against local_origin()
    std::string title;
    std::optional<LogicalSize> inner_size;
    bool center = false;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool decorations = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool fullscreen = false; // borderless, on the monitor the window opens on
    bool visible = true;
    bool focused = true;
    bool incognito = false;       // private browsing: nothing of the pages outlives the web view
    bool devtools = false;        // the web view's developer tools
    bool zoom_hotkeys = false;    // the engine's own zoom control and pinch zoom stay enabled
    bool general_autofill = true; // the engine's general autofill
    std::vector<InitScript> init_scripts; // in order
    // The engine's user data folder; none lets the engine use its default.
    std::optional<std::filesystem::path> data_directory;
    std::optional<Icon> icon; // the application's default icon when the window has none
};

enum class PageLoadEvent : std::uint8_t { Started, Finished };

enum class NewWindowResponse : std::uint8_t { Allow, Deny };

struct NewWindowFeatures {
    std::optional<LogicalSize> size;
};

struct DownloadEvent {
    enum class Kind : std::uint8_t { Requested, Finished };
    Kind kind = Kind::Requested;
    std::string url;
    std::optional<std::filesystem::path> destination; // Requested: where it would be saved
    bool success = false;                             // Finished
};

struct LocalRequest {
    std::string method = "GET";
    std::string url; // the whole address, on one of the local origins
};

struct LocalResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

enum class MessageKind : std::uint8_t { Info, Warning, Error };

struct MessageDialogOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    std::string ok_label = "OK";
    std::optional<std::string> cancel_label; // none: an OK button alone
    std::optional<NativeHandle> parent;
};

// Core callbacks for one window; the backend calls them on the main thread.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // The user asked to close the window; the core decides and destroys the NativeWindow itself.
    virtual void close_requested() noexcept = 0;
    // The platform destroyed the window on its own; the NativeWindow is released afterwards.
    virtual void destroyed() noexcept = 0;
    // A main-frame navigation is about to start: true lets it go on.
    virtual bool navigation(std::string_view url) noexcept = 0;
    virtual NewWindowResponse new_window(std::string_view url,
                                         const NewWindowFeatures& features) noexcept = 0;
    // true lets a requested download go on; the answer for a finished one is ignored.
    virtual bool download(const DownloadEvent& event) noexcept = 0;
    // A main-frame page load: Started, then Finished once it loaded or failed, both with that
    // navigation's own address. A load replaced by the next before it finished has no Finished; a
    // navigation that turns into a download is not a page load.
    virtual void page_load(std::string_view url, PageLoadEvent event) noexcept = 0;
    // One text sent by the page bridge, and the address of the page that sent it.
    virtual void ipc_message(std::string_view message, std::string_view page_url) noexcept = 0;
    // The engine objects exist now (NativeWindow::platform_webview answers them).
    virtual void webview_ready() noexcept = 0;
};

// Core callbacks for the loop.
class LoopHost {
public:
    virtual ~LoopHost() = default;
    // The loop delivered its first event.
    virtual void loop_started() noexcept = 0;
    // Runs the tasks queued since the last call (after Backend::wake).
    virtual void run_tasks() noexcept = 0;
    // The loop stopped after Backend::quit; the core delivers its final event and ends.
    virtual void loop_ended() noexcept = 0;
    // The platform asks the application to exit without a code (a session about to end, ...).
    virtual void exit_requested() noexcept = 0;
    // The session ends now and the process ends as soon as this returns, without the loop
    // ending: whatever must be undone before the process goes is undone inside this call.
    virtual void session_ending() noexcept = 0;
    // A registered shortcut was pressed or released.
    virtual void shortcut_event(const Shortcut& shortcut, ShortcutState state) noexcept = 0;
    // The answer for a request on a local origin. Any thread.
    virtual LocalResponse serve_local(const LocalRequest& request) noexcept = 0;
};

class NativeWindow {
public:
    virtual ~NativeWindow() = default; // destroys the native window unless the platform did

    virtual orlu::Result<NativeHandle> native_handle() = 0;
    virtual orlu::Result<void> set_title(std::string_view title) = 0;
    virtual orlu::Result<void> set_decorations(bool on) = 0;
    virtual orlu::Result<void> set_resizable(bool on) = 0;
    virtual orlu::Result<void> set_minimizable(bool on) = 0;
    virtual orlu::Result<void> set_maximizable(bool on) = 0;
    virtual orlu::Result<void> set_closable(bool on) = 0;
    virtual orlu::Result<void> set_always_on_top(bool on) = 0;
    virtual orlu::Result<void> set_always_on_bottom(bool on) = 0;
    virtual orlu::Result<void> set_fullscreen(bool on) = 0; // borderless, on the window's monitor
    virtual orlu::Result<void> set_focus() = 0; // on Windows: brings it to the foreground
    virtual orlu::Result<void> set_inner_size(LogicalSize size) = 0;
    virtual orlu::Result<void> center() = 0;

    virtual orlu::Result<void> navigate(std::string_view url) = 0;
    // Runs a script in the main frame of the page loaded now.
    virtual orlu::Result<void> eval(std::string_view script) = 0;
    virtual orlu::Result<void> reload() = 0;
    virtual orlu::Result<void> set_zoom(double factor) = 0;
    virtual orlu::Result<std::string> url() = 0;

    // The engine objects, or none while the web view is not ready yet.
    virtual std::optional<engine::PlatformWebview> platform_webview() = 0;

    // Hands an IPC answer to the page; `value` is JSON text (ok) or a JSON string (an error).
    // The default evaluates the bridge's answer function.
    virtual void deliver_ipc_answer(std::uint64_t id, bool ok, std::string_view value);
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual std::string_view name() const noexcept = 0;

    // Runs the loop on the calling thread, which becomes the main thread. A blocking backend
    // returns after LoopHost::loop_ended; the headless backend returns at once and is pumped.
    virtual void run(LoopHost& host) = 0;
    // Any thread: makes the loop call LoopHost::run_tasks soon.
    virtual void wake() noexcept = 0;
    // Ends the loop; the backend then calls LoopHost::loop_ended.
    virtual void quit() = 0;

    virtual orlu::Result<std::unique_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                                      WindowHost& host) = 0;

    // The origin application pages load from: CUSTOM_SCHEME_ORIGIN or LOCAL_HTTP_ORIGIN.
    virtual std::string_view local_origin() const noexcept = 0;
    // A script expression of a function taking one text that sends it to WindowHost::ipc_message.
    virtual std::string_view ipc_post_function() const noexcept = 0;

    // Shows a message dialog without blocking; `closed` is called once with true when the OK
    // button was pressed and false otherwise (Cancel, or the dialog closed).
    virtual orlu::Result<void> show_message_dialog(const MessageDialogOptions& options,
                                                   std::function<void(bool ok)> closed) = 0;

    // Makes a shortcut system-wide for this process; presses and releases reach
    // LoopHost::shortcut_event.
    virtual orlu::Result<void> register_shortcut(const Shortcut& shortcut) = 0;
    virtual orlu::Result<void> unregister_shortcut(const Shortcut& shortcut) = 0;

    // The user's local application-data folder (FOLDERID_LocalAppData on Windows).
    virtual orlu::Result<std::filesystem::path> local_app_data_folder() = 0;

    // The core that was given to run() is going away: forget it. Called on the main thread.
    virtual void detach() noexcept {}
};

// Makes a platform backend. Each platform backend library offers one
// (framework::gtk::make_backend); the application's main names the one it runs on.
using MakeBackend = orlu::Result<std::unique_ptr<Backend>> (*)();

} // namespace framework
