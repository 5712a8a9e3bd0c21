// One framework window: a top-level window of this backend's class whose client area the web
// engine's child window fills. Main thread only.
#pragma once

#include "framework/backend.hpp"
#include "framework/win32.hpp"
#include "orlu/base/win32/unique_resource.hpp"

#include <windows.h>

#include <memory>
#include <optional>

namespace framework::win32 {

namespace os = orlu::base::win32;

// The flags the window's style is made from.
struct Framing {
    bool decorations = true;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool fullscreen = false;
};

// The object a window procedure forwards to: the creation parameter, kept at WM_NCCREATE.
template <typename Target>
Target* procedure_target(HWND window, UINT message, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<Target*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The window style of the flags (WS_VISIBLE and WS_CLIPCHILDREN are the caller's).
[[nodiscard]] DWORD style_for(const Framing& framing) noexcept;

class Window final : public NativeWindow {
public:
    // Registers the window class once per process; answers its name.
    static orlu::Result<const wchar_t*> register_class();

    Window(WindowHost& host, LoopHost& loop, const EngineKind& engine);
    ~Window() override;

    orlu::Result<void> create(const WindowOptions& options);

    [[nodiscard]] HWND hwnd() const noexcept { return m_window.get(); }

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
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept;
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    orlu::Result<void> live() const;
    orlu::Result<void> apply_style();
    orlu::Result<void> apply_inner_size(LogicalSize size);
    orlu::Result<void> set_icon(const Icon& icon);
    void fit_engine() noexcept;

    WindowHost& m_host;
    LoopHost& m_loop;
    const EngineKind& m_engine_kind;
    WindowOptions m_options;
    os::UniqueHwnd m_window;
    std::unique_ptr<WebEngine> m_engine;
    os::UniqueIcon m_big_icon;
    os::UniqueIcon m_small_icon;
    Framing m_framing;
    bool m_always_on_bottom = false;
    std::optional<WINDOWPLACEMENT> m_placement_before_fullscreen;
    bool m_destroyed_by_platform = false;
};

} // namespace framework::win32
