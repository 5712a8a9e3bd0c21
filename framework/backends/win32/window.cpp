#include "window.hpp"

#include "dialog.hpp"
#include "dpi.hpp"
#include "icon.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/wide.hpp"

namespace framework::win32 {

namespace os = orlu::base::win32;
namespace {

constexpr std::string_view TARGET = "framework::win32";
constexpr wchar_t CLASS_NAME[] = L"FrameworkWebviewWindow";
constexpr double DEFAULT_WIDTH = 800;
constexpr double DEFAULT_HEIGHT = 600;

// Style bits that belong to the window's state rather than its framing.
constexpr DWORD STATE_BITS = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED;

orlu::Result<void> place(HWND window, HWND after, int x, int y, int width, int height, UINT flags) {
    if (!SetWindowPos(window, after, x, y, width, height, flags))
        return orlu::make_error(os::last_failure("SetWindowPos"));
    return {};
}

} // namespace

DWORD style_for(const Framing& framing) noexcept {
    DWORD style = WS_POPUP;
    if (framing.decorations && !framing.fullscreen) {
        style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
        if (framing.resizable)
            style |= WS_THICKFRAME;
    }
    if (framing.minimizable)
        style |= WS_MINIMIZEBOX;
    if (framing.maximizable)
        style |= WS_MAXIMIZEBOX;
    return style;
}

orlu::Result<const wchar_t*> Window::register_class() {
    static const DWORD failure = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        window_class.lpszClassName = CLASS_NAME;
        return RegisterClassExW(&window_class) != 0 ? DWORD{0} : GetLastError();
    }();
    if (failure != 0)
        return orlu::make_error(os::failure("RegisterClassExW", failure));
    return CLASS_NAME;
}

Window::Window(WindowHost& host, LoopHost& loop, const EngineKind& engine)
    : m_host(host), m_loop(loop), m_engine_kind(engine) {}

Window::~Window() {
    // The engine's child window goes first, while its parent still exists.
    m_engine.reset();
    if (HWND window = m_window.get()) {
        // Messages of the destruction must not reach this object any more.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    m_window.reset();
}

orlu::Result<void> Window::create(const WindowOptions& options) {
    m_options = options;
    m_framing = Framing{options.decorations, options.resizable, options.minimizable,
                        options.maximizable, false};
    const wchar_t* class_name = ORLU_TRY(register_class());
    const std::wstring title = os::wide(options.title);
    HWND window =
        CreateWindowExW(0, class_name, title.c_str(), style_for(m_framing) | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                        nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return orlu::make_error(os::last_failure("CreateWindowExW"));
    m_window.reset(window);

    ORLU_TRY(
        apply_inner_size(options.inner_size.value_or(LogicalSize{DEFAULT_WIDTH, DEFAULT_HEIGHT})));
    if (!options.closable)
        ORLU_TRY(set_closable(false));
    if (options.icon) {
        if (auto set = set_icon(*options.icon); !set)
            ORLU_WARN(TARGET, "the window keeps the default icon: {}", set.error().text);
    }

    EngineSetup setup{window, &m_options, &m_host, &m_loop};
    auto engine = m_engine_kind.create(setup);
    if (!engine)
        return std::move(engine).error();
    m_engine = std::move(engine).value();
    fit_engine();

    if (options.center)
        ORLU_TRY(center());
    if (options.always_on_top)
        ORLU_TRY(set_always_on_top(true));
    if (options.always_on_bottom)
        ORLU_TRY(set_always_on_bottom(true));
    if (options.fullscreen)
        ORLU_TRY(set_fullscreen(true));
    if (options.visible) {
        ShowWindow(window, options.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
        if (options.focused)
            ORLU_TRY(set_focus());
    }
    return {};
}

orlu::Result<void> Window::live() const {
    if (!m_window)
        return orlu::make_error("the window is gone");
    return {};
}

orlu::Result<NativeHandle> Window::native_handle() {
    ORLU_TRY(live());
    return NativeHandle{NativeHandle::Kind::Win32, reinterpret_cast<std::uintptr_t>(hwnd())};
}

orlu::Result<void> Window::set_title(std::string_view title) {
    ORLU_TRY(live());
    if (!SetWindowTextW(hwnd(), os::wide(title).c_str()))
        return orlu::make_error(os::last_failure("SetWindowTextW"));
    return {};
}

orlu::Result<void> Window::apply_style() {
    const auto current = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE));
    const DWORD style = style_for(m_framing) | WS_CLIPCHILDREN | (current & STATE_BITS);
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd(), GWL_STYLE, static_cast<LONG_PTR>(style)) == 0 &&
        GetLastError() != 0)
        return orlu::make_error(os::last_failure("SetWindowLongPtrW(GWL_STYLE)"));
    ORLU_TRY(place(hwnd(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                       SWP_NOOWNERZORDER));
    // A new caption brings a new system menu; it keeps the close item's state.
    return set_closable(m_options.closable);
}

#define WIN32_FRAMING_OPERATION(name, field)                                                       \
    orlu::Result<void> Window::name(bool on) {                                                     \
        ORLU_TRY(live());                                                                          \
        m_framing.field = on;                                                                      \
        return apply_style();                                                                      \
    }
WIN32_FRAMING_OPERATION(set_decorations, decorations)
WIN32_FRAMING_OPERATION(set_resizable, resizable)
WIN32_FRAMING_OPERATION(set_minimizable, minimizable)
WIN32_FRAMING_OPERATION(set_maximizable, maximizable)
#undef WIN32_FRAMING_OPERATION

orlu::Result<void> Window::set_closable(bool on) {
    ORLU_TRY(live());
    m_options.closable = on;
    HMENU menu = GetSystemMenu(hwnd(), FALSE);
    if (!menu)
        return {}; // no system menu (no caption): nothing offers to close the window
    if (EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)) == -1)
        return orlu::make_error(
            "EnableMenuItem(SC_CLOSE) failed: the system menu has no close item");
    return {};
}

orlu::Result<void> Window::set_always_on_top(bool on) {
    ORLU_TRY(live());
    if (on)
        m_always_on_bottom = false;
    return place(hwnd(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

orlu::Result<void> Window::set_always_on_bottom(bool on) {
    ORLU_TRY(live());
    m_always_on_bottom = on;
    if (!on)
        return {};
    if (GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST)
        ORLU_TRY(set_always_on_top(false));
    return place(hwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

orlu::Result<void> Window::set_fullscreen(bool on) {
    ORLU_TRY(live());
    if (on == m_framing.fullscreen)
        return {};
    if (on) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        if (!GetWindowPlacement(hwnd(), &placement))
            return orlu::make_error(os::last_failure("GetWindowPlacement"));
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (!GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor))
            return orlu::make_error(os::last_failure("GetMonitorInfoW"));
        m_placement_before_fullscreen = placement;
        if (IsZoomed(hwnd()))
            ShowWindow(hwnd(), SW_RESTORE);
        m_framing.fullscreen = true;
        ORLU_TRY(apply_style());
        const RECT& area = monitor.rcMonitor;
        return place(hwnd(), nullptr, area.left, area.top, area.right - area.left,
                     area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    m_framing.fullscreen = false;
    ORLU_TRY(apply_style());
    if (m_placement_before_fullscreen) {
        WINDOWPLACEMENT placement = *m_placement_before_fullscreen;
        m_placement_before_fullscreen.reset();
        // A hidden window stays hidden; SetWindowPlacement would show it.
        if (!IsWindowVisible(hwnd()))
            placement.showCmd = SW_HIDE;
        if (!SetWindowPlacement(hwnd(), &placement))
            return orlu::make_error(os::last_failure("SetWindowPlacement"));
    }
    return place(hwnd(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     SWP_NOOWNERZORDER);
}

orlu::Result<void> Window::set_focus() {
    ORLU_TRY(live());
    if (IsIconic(hwnd()))
        ShowWindow(hwnd(), SW_RESTORE);
    else if (!IsWindowVisible(hwnd()))
        ShowWindow(hwnd(), SW_SHOW);
    if (!SetForegroundWindow(hwnd()))
        ORLU_DEBUG(TARGET, "the system kept another window in the foreground");
    // An owned dialog belongs above its owner; some systems let a raised topmost owner cover it.
    const bool topmost = (GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    for (HWND dialog : open_dialog_windows()) {
        if (GetWindow(dialog, GW_OWNER) == hwnd())
            SetWindowPos(dialog, topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (m_engine)
        m_engine->focus();
    return {};
}

orlu::Result<void> Window::apply_inner_size(LogicalSize size) {
    if (!(size.width >= 1 && size.height >= 1))
        return orlu::make_error("the inner size must be at least 1 by 1");
    const UINT dpi = window_dpi(hwnd());
    const SIZE client{physical(size.width, dpi), physical(size.height, dpi)};
    const SIZE outer = outer_size(client, static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE)),
                                  static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)), dpi);
    return place(hwnd(), nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

orlu::Result<void> Window::set_inner_size(LogicalSize size) {
    ORLU_TRY(live());
    return apply_inner_size(size);
}

orlu::Result<void> Window::center() {
    ORLU_TRY(live());
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor))
        return orlu::make_error(os::last_failure("GetMonitorInfoW"));
    RECT outer{};
    if (!GetWindowRect(hwnd(), &outer))
        return orlu::make_error(os::last_failure("GetWindowRect"));
    const RECT& work = monitor.rcWork;
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    return place(hwnd(), nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

orlu::Result<void> Window::set_icon(const Icon& image) {
    auto large_icon = ORLU_TRY(icon_from_image(image));
    auto little_icon = ORLU_TRY(scaled_icon(large_icon.get(), GetSystemMetrics(SM_CXSMICON),
                                            GetSystemMetrics(SM_CYSMICON)));
    SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large_icon.get()));
    SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little_icon.get()));
    // The window only borrows its icons: the old ones go once the new ones are set.
    m_big_icon = std::move(large_icon);
    m_small_icon = std::move(little_icon);
    return {};
}

#define WIN32_ENGINE_OPERATION(signature, call)                                                    \
    signature {                                                                                    \
        ORLU_TRY(live());                                                                          \
        if (!m_engine)                                                                             \
            return orlu::make_error("the web view is gone");                                       \
        return m_engine->call;                                                                     \
    }
WIN32_ENGINE_OPERATION(orlu::Result<void> Window::navigate(std::string_view url), navigate(url))
WIN32_ENGINE_OPERATION(orlu::Result<void> Window::eval(std::string_view script), eval(script))
WIN32_ENGINE_OPERATION(orlu::Result<void> Window::reload(), reload())
WIN32_ENGINE_OPERATION(orlu::Result<void> Window::set_zoom(double factor), set_zoom(factor))
WIN32_ENGINE_OPERATION(orlu::Result<std::string> Window::url(), url())
#undef WIN32_ENGINE_OPERATION

std::optional<engine::PlatformWebview> Window::platform_webview() {
    if (!m_engine)
        return std::nullopt;
    return m_engine->platform_webview();
}

void Window::deliver_ipc_answer(std::uint64_t id, bool ok, std::string_view value) {
    if (!m_engine || !m_engine->deliver_ipc_answer(id, ok, value))
        NativeWindow::deliver_ipc_answer(id, ok, value);
}

void Window::fit_engine() noexcept {
    if (!m_engine || !m_window)
        return;
    RECT client{};
    GetClientRect(hwnd(), &client);
    m_engine->resize(client);
}

LRESULT CALLBACK Window::procedure(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
    auto* self = procedure_target<Window>(window, message, lparam);
    if (!self || !self->m_window)
        return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT Window::handle(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_CLOSE:
        // The core decides; it destroys this window itself when the close goes ahead.
        m_host.close_requested();
        return 0;
    case WM_DESTROY: {
        // Only the platform gets here: this object detaches itself before destroying the window.
        SetWindowLongPtrW(m_window.get(), GWLP_USERDATA, 0);
        (void)m_window.release();
        m_destroyed_by_platform = true;
        m_engine.reset();
        m_host.destroyed(); // may release this object
        return 0;
    }
    case WM_SIZE:
        fit_engine();
        break;
    case WM_SETFOCUS:
        if (m_engine)
            m_engine->focus();
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_WINDOWPOSCHANGING:
        if (m_always_on_bottom) {
            auto* position = reinterpret_cast<WINDOWPOS*>(lparam);
            position->hwndInsertAfter = HWND_BOTTOM;
            position->flags &= ~static_cast<UINT>(SWP_NOZORDER);
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(m_window.get(), message, wparam, lparam);
}

} // namespace framework::win32
