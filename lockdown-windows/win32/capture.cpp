// Window queries, display affinity, the z-order band and the foreground.
#include "machine.hpp"

#include <windows.h>

#include <dwmapi.h>

namespace orlu::lockdown_windows::win32 {
namespace {

HWND hwnd(WindowId window) {
    return reinterpret_cast<HWND>(window);
}
WindowId id(HWND window) {
    return reinterpret_cast<WindowId>(window);
}

} // namespace

bool Win32Windows::is_window(WindowId window) {
    return IsWindow(hwnd(window)) != FALSE;
}

bool Win32Windows::is_window_visible(WindowId window) {
    return IsWindowVisible(hwnd(window)) != FALSE;
}

bool Win32Windows::is_iconic(WindowId window) {
    return IsIconic(hwnd(window)) != FALSE;
}

bool Win32Windows::is_cloaked(WindowId window) {
    DWORD cloaked = 0;
    const HRESULT result =
        DwmGetWindowAttribute(hwnd(window), DWMWA_CLOAKED, &cloaked, sizeof(cloaked));
    return SUCCEEDED(result) && cloaked != 0;
}

bool Win32Windows::has_topmost_style(WindowId window) {
    return (GetWindowLongPtrW(hwnd(window), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

WindowId Win32Windows::foreground_window() {
    return id(GetForegroundWindow());
}

WindowId Win32Windows::root_owner(WindowId window) {
    return id(GetAncestor(hwnd(window), GA_ROOTOWNER));
}

WindowId Win32Windows::window_above(WindowId window) {
    return id(GetWindow(hwnd(window), GW_HWNDPREV));
}

WindowThread Win32Windows::window_thread(WindowId window) {
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(hwnd(window), &pid);
    return WindowThread{thread, pid};
}

std::optional<Rect> Win32Windows::window_rect(WindowId window) {
    RECT rect{};
    if (!GetWindowRect(hwnd(window), &rect))
        return std::nullopt;
    return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

CallResult<void> Win32Windows::set_display_affinity(WindowId window, std::uint32_t affinity) {
    if (!SetWindowDisplayAffinity(hwnd(window), affinity))
        return last_call_error("SetWindowDisplayAffinity");
    return {};
}

CallResult<std::uint32_t> Win32Windows::display_affinity(WindowId window) {
    DWORD affinity = 0;
    if (!GetWindowDisplayAffinity(hwnd(window), &affinity))
        return last_call_error("GetWindowDisplayAffinity");
    return static_cast<std::uint32_t>(affinity);
}

CallResult<void> Win32Windows::set_window_topmost(WindowId window, Topmost topmost) {
    const HWND band = topmost == Topmost::Yes ? HWND_TOPMOST : HWND_NOTOPMOST;
    if (!SetWindowPos(hwnd(window), band, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE))
        return last_call_error("SetWindowPos");
    return {};
}

void Win32Windows::show_restored(WindowId window) {
    ShowWindow(hwnd(window), SW_RESTORE);
}

bool Win32Windows::attach_thread_input(std::uint32_t from, std::uint32_t to, Attach attach) {
    return AttachThreadInput(from, to, attach == Attach::Attach ? TRUE : FALSE) != FALSE;
}

void Win32Windows::bring_to_top(WindowId window) {
    BringWindowToTop(hwnd(window));
}

void Win32Windows::set_foreground(WindowId window) {
    SetForegroundWindow(hwnd(window));
}

} // namespace orlu::lockdown_windows::win32
