#pragma once
// The Win32 backend: a GetMessageW loop on the main thread, one top-level window of our own class
// per framework window, and a web engine in a child window that fills its client area. The engine
// sits behind a small interface of this backend (WebEngine below), so that engines can take turns
// in the same place; this build has one, the stand-in engine (win32_stand_in.hpp).
//
// How the framework's operations map to Win32, and where they differ from what a reader expects:
// - The loop: wake posts to a message-only window, which a modal loop (the task dialog's, a
//   window being moved) still dispatches; a thread message would be lost there. Quit is
//   PostQuitMessage.
// - Exit requests: message-only windows never see WM_QUERYENDSESSION, so a hidden top-level
//   window takes it and reports an exit request (the session may still end: the answer is yes).
//   WM_ENDSESSION(TRUE) reaches LoopHost::session_ending inside the message, because the process
//   ends as soon as the window procedure returns.
// - Sizes are logical pixels: the process asks for per-monitor DPI awareness at start (falling
//   back to older forms where the system refuses), and a window's inner size is scaled by the DPI
//   of the monitor it is on.
// - Framing: one style from the window's flags. Decorated: WS_CAPTION and WS_SYSMENU, with
//   WS_THICKFRAME when resizable; undecorated or full screen: WS_POPUP, no frame. WS_MINIMIZEBOX
//   and WS_MAXIMIZEBOX follow their flags in every form. A change is applied with
//   SWP_FRAMECHANGED and keeps the outer rectangle.
// - Closable off greys SC_CLOSE in the system menu; a WM_CLOSE still reaches the core as a close
//   request, which the core may prevent.
// - Full screen covers the monitor the window is on (its whole rectangle, not the work area) and
//   restores the saved placement and style on leaving.
// - Always on bottom is kept by moving the window to the bottom whenever its place changes.
// - Focus brings the window to the foreground and the engine's child window gets the keyboard;
//   task dialogs the window owns are raised above it again.
// - The message dialog is a task dialog on a thread of its own, owned by its parent and centred
//   on it; OK and Cancel carry their labels, Cancel is the default button. Quitting closes every
//   open dialog and joins its thread.
// - Global shortcuts are hot keys of the message-only window. A press is WM_HOTKEY; the release
//   is noticed by watching the key until it is up. Presses while the key is still held are
//   dropped, since not every system honours MOD_NOREPEAT.
// - The native handle is the top-level HWND, tagged Win32.
// - The local application-data folder is FOLDERID_LocalAppData.

#include "framework/backend.hpp"
#include "framework/engine.hpp"
#include "orlu/base/result.hpp"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework::win32 {

// What an engine is created with. Everything stays valid for the engine's whole life.
struct EngineSetup {
    HWND parent = nullptr;                  // the framework window whose client area it fills
    const WindowOptions* options = nullptr; // url, init scripts, data folder, zoom keys, ...
    WindowHost* window = nullptr;           // the window's core callbacks, main thread
    LoopHost* loop = nullptr;               // for requests on the local origins
};

// A web engine hosted in a framework window. Every call is made on the main thread. The engine
// reports to EngineSetup::window, and calls webview_ready() once its engine objects exist, never
// before the create call has returned.
class WebEngine {
public:
    virtual ~WebEngine() = default;

    virtual orlu::Result<void> navigate(std::string_view url) = 0;
    virtual orlu::Result<void> eval(std::string_view script) = 0;
    virtual orlu::Result<void> reload() = 0;
    virtual orlu::Result<void> set_zoom(double factor) = 0;
    virtual orlu::Result<std::string> url() = 0;
    virtual std::optional<engine::PlatformWebview> platform_webview() = 0;
    // The engine's place in the parent's client area, in physical pixels.
    virtual void resize(const RECT& bounds) noexcept = 0;
    // The engine takes the keyboard focus.
    virtual void focus() noexcept = 0;
    // An IPC answer for the page. False leaves it to the framework, which evaluates the page
    // bridge's answer function.
    virtual bool deliver_ipc_answer(std::uint64_t /*id*/, bool /*ok*/, std::string_view /*value*/) {
        return false;
    }
};

// One kind of engine: how to make it and what the backend answers for it.
struct EngineKind {
    std::string name;
    std::string local_origin;      // where application pages load from
    std::string ipc_post_function; // see Backend::ipc_post_function
    std::function<orlu::Result<std::unique_ptr<WebEngine>>(const EngineSetup& setup)> create;
};

// The Win32 backend with the given engine. Call on the thread that will run the loop.
[[nodiscard]] orlu::Result<std::unique_ptr<Backend>> make_backend(EngineKind engine);

// The top-level windows of the message dialogs open now, oldest first. Any thread.
[[nodiscard]] std::vector<HWND> open_dialog_windows();

} // namespace framework::win32
