// Window queries, display affinity, the z-order band and the foreground.
#include "machine.hpp"
#include "orlu/base/win32/error.hpp"

#include <windows.h>

#include <dwmapi.h>

namespace orlu::lockdown_windows::win32 {
namespace {

using base::win32::last_error;

HWND hwnd(WindowId window) {
    return reinterpret_cast<HWND>(window);
}
WindowId id(HWND window) {
    return reinterpret_cast<WindowId>(window);
}

} // namespace

bool Win32Machine::is_window(WindowId window) {
    return IsWindow(hwnd(window)) != FALSE;
}

bool Win32Machine::is_window_visible(WindowId window) {
    return IsWindowVisible(hwnd(window)) != FALSE;
}

bool Win32Machine::is_iconic(WindowId window) {
    return IsIconic(hwnd(window)) != FALSE;
}

bool Win32Machine::is_cloaked(WindowId window) {
    DWORD cloaked = 0;
    const HRESULT result =
        DwmGetWindowAttribute(hwnd(window), DWMWA_CLOAKED, &cloaked, sizeof(cloaked));
    return SUCCEEDED(result) && cloaked != 0;
}

bool Win32Machine::has_topmost_style(WindowId window) {
    return (GetWindowLongPtrW(hwnd(window), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

WindowId Win32Machine::foreground_window() {
    return id(GetForegroundWindow());
}

WindowId Win32Machine::root_owner(WindowId window) {
    return id(GetAncestor(hwnd(window), GA_ROOTOWNER));
}

WindowId Win32Machine::window_above(WindowId window) {
    return id(GetWindow(hwnd(window), GW_HWNDPREV));
}

WindowThread Win32Machine::window_thread(WindowId window) {
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(hwnd(window), &pid);
    return WindowThread{thread, pid};
}

std::optional<Rect> Win32Machine::window_rect(WindowId window) {
    RECT rect{};
    if (!GetWindowRect(hwnd(window), &rect))
        return std::nullopt;
    return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

Result<void> Win32Machine::set_display_affinity(WindowId window, std::uint32_t affinity) {
    if (!SetWindowDisplayAffinity(hwnd(window), affinity))
        return Error{last_error()};
    return {};
}

Result<std::uint32_t> Win32Machine::display_affinity(WindowId window) {
    DWORD affinity = 0;
    if (!GetWindowDisplayAffinity(hwnd(window), &affinity))
        return Error{last_error()};
    return static_cast<std::uint32_t>(affinity);
}

Result<void> Win32Machine::set_window_topmost(WindowId window, Topmost topmost) {
    const HWND band = topmost == Topmost::Yes ? HWND_TOPMOST : HWND_NOTOPMOST;
    if (!SetWindowPos(hwnd(window), band, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE))
        return Error{last_error()};
    return {};
}

void Win32Machine::show_restored(WindowId window) {
    ShowWindow(hwnd(window), SW_RESTORE);
}

bool Win32Machine::attach_thread_input(std::uint32_t from, std::uint32_t to, Attach attach) {
    return AttachThreadInput(from, to, attach == Attach::Attach ? TRUE : FALSE) != FALSE;
}

void Win32Machine::bring_to_top(WindowId window) {
    BringWindowToTop(hwnd(window));
}

void Win32Machine::set_foreground(WindowId window) {
    SetForegroundWindow(hwnd(window));
}

} // namespace orlu::lockdown_windows::win32
