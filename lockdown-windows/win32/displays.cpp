// Monitors, active display paths and the cover windows.
#include "orlu/lockdown_windows/displays.hpp"

#include "machine.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/wide.hpp"

#include <windows.h>

#include <vector>

namespace orlu::lockdown_windows::win32 {
namespace {

using base::win32::hresult_from_win32;
using base::win32::system_error;
using base::win32::wide;

constexpr std::uint32_t CLASS_ALREADY_EXISTS = 0x80070582;
constexpr int QUERY_DISPLAY_CONFIG_CALLS = 3;

Rect rect_of(const RECT& rect) {
    return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

BOOL CALLBACK monitor_enum_proc(HMONITOR monitor, HDC, LPRECT, LPARAM list) noexcept {
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    if (GetMonitorInfoW(monitor, &info)) {
        try {
            reinterpret_cast<std::vector<Rect>*>(list)->push_back(rect_of(info.rcMonitor));
        } catch (...) {
            // Out of memory: this monitor is left out, as one whose information can't be read.
        }
    }
    return TRUE;
}

LRESULT CALLBACK display_cover_wndproc(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept {
    switch (message) {
    case WM_CLOSE:
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

CallResult<std::vector<Rect>> Win32Displays::monitor_rects() {
    std::vector<Rect> monitors;
    if (!EnumDisplayMonitors(nullptr, nullptr, monitor_enum_proc,
                             reinterpret_cast<LPARAM>(&monitors)))
        return last_call_error("EnumDisplayMonitors");
    return monitors;
}

std::optional<Rect> Win32Displays::window_monitor_rect(WindowId window) {
    const HMONITOR monitor =
        MonitorFromWindow(reinterpret_cast<HWND>(window), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    return rect_of(info.rcMonitor);
}

std::optional<std::uint32_t> Win32Displays::active_display_paths() {
    for (int call = 0; call < QUERY_DISPLAY_CONFIG_CALLS; ++call) {
        UINT32 path_count = 0;
        UINT32 mode_count = 0;
        if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) !=
            ERROR_SUCCESS)
            return std::nullopt;
        std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
        std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
        const LONG result = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(),
                                               &mode_count, modes.data(), nullptr);
        if (result == ERROR_SUCCESS)
            return path_count;
        if (result != ERROR_INSUFFICIENT_BUFFER)
            return std::nullopt;
    }
    return std::nullopt;
}

CallResult<void> Win32Displays::register_cover_class() {
    const HMODULE module = GetModuleHandleW(nullptr);
    if (module == nullptr)
        return last_call_error("GetModuleHandleW");
    const std::wstring class_name = wide(COVER_CLASS_NAME);
    WNDCLASSEXW cover_class{};
    cover_class.cbSize = sizeof(WNDCLASSEXW);
    cover_class.style = 0;
    cover_class.lpfnWndProc = display_cover_wndproc;
    cover_class.hInstance = module;
    cover_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cover_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    cover_class.lpszClassName = class_name.c_str();
    if (RegisterClassExW(&cover_class) == 0) {
        const DWORD error = GetLastError();
        if (hresult_from_win32(error) != CLASS_ALREADY_EXISTS)
            return CallError{"RegisterClassExW", system_error(error)};
    }
    return {};
}

CallResult<WindowId> Win32Displays::create_cover_window(const Rect& monitor) {
    const std::wstring class_name = wide(COVER_CLASS_NAME);
    const HWND window = CreateWindowExW(
        WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, class_name.c_str(), L"",
        WS_POPUP | WS_VISIBLE, monitor.left, monitor.top, monitor.right - monitor.left,
        monitor.bottom - monitor.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return last_call_error("CreateWindowExW");
    return reinterpret_cast<WindowId>(window);
}

CallResult<void> Win32Displays::destroy_window(WindowId window) {
    if (!DestroyWindow(reinterpret_cast<HWND>(window)))
        return last_call_error("DestroyWindow");
    return {};
}

} // namespace orlu::lockdown_windows::win32
