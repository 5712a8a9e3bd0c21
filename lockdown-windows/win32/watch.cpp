// The WinEvent hooks and their procedure, which only translates and forwards to the watch.
#include "orlu/lockdown_windows/watch.hpp"

#include "machine.hpp"
#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/lockdown_windows/win32.hpp"

#include <windows.h>

namespace orlu::lockdown_windows::win32 {
namespace {

using base::win32::UniqueDesktop;

// The watch belongs to the main thread, whose message loop delivers the out-of-context events.
thread_local WatchState main_thread_watch;

constexpr DWORD DESKTOP_NAME_BYTES = 128;

bool input_desktop_is_secure() {
    UniqueDesktop desktop(OpenInputDesktop(0, FALSE, 0));
    if (!desktop)
        return desktop_is_secure(std::nullopt);
    std::u16string name(DESKTOP_NAME_BYTES / 2, u'\0');
    if (!GetUserObjectInformationW(desktop.get(), UOI_NAME, name.data(), DESKTOP_NAME_BYTES,
                                   nullptr))
        return desktop_is_secure(std::nullopt);
    return desktop_is_secure(name);
}

void CALLBACK win_event_proc(HWINEVENTHOOK, DWORD event, HWND, LONG, LONG, DWORD, DWORD) noexcept {
    try {
        if (event == EVENT_SYSTEM_FOREGROUND)
            on_foreground_event(win32_machine(), main_thread_watch);
        else if (event == EVENT_SYSTEM_DESKTOPSWITCH)
            on_desktop_switch(main_thread_watch, input_desktop_is_secure());
    } catch (...) {
        // Only running out of memory gets here; the tick's own poll still sees the foreground.
    }
}

} // namespace

WatchState& Win32Windows::watch_state() {
    return main_thread_watch;
}

std::optional<std::uintptr_t> Win32Windows::set_win_event_hook(std::uint32_t event) {
    const HWINEVENTHOOK hook = SetWinEventHook(event, event, nullptr, win_event_proc, 0, 0,
                                               WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (hook == nullptr)
        return std::nullopt;
    return reinterpret_cast<std::uintptr_t>(hook);
}

void Win32Windows::unhook_win_event(std::uintptr_t hook) {
    UnhookWinEvent(reinterpret_cast<HWINEVENTHOOK>(hook));
}

} // namespace orlu::lockdown_windows::win32
