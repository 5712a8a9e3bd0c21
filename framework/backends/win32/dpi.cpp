/*
 * Raises the process's DPI awareness and turns logical sizes into the physical pixels of a window.
 * Awareness has to be requested before the process creates its first window, because Windows fixes
 * it from then on. The measuring functions keep no state: a DPI read with window_dpi is passed to
 * physical for the client area, and to outer_size for the frame around it.
 */
#include "dpi.hpp"

#include "orlu/base/win32/error.hpp"

#include <cmath>
#include <shellscalingapi.h>

namespace framework::win32 {

namespace os = orlu::base::win32;
namespace {

// Newer calls are looked up at run time: a static import would stop the program from loading on
// a system without them.
template <typename Function>
Function user32_function(const char* name) noexcept {
    // Null when user32 does not export the name, so a result has to be tested before it is called.
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The calling thread's awareness, as a name.
std::string current_awareness() noexcept {
    using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
    using GetAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    auto get_context = user32_function<GetContext>("GetThreadDpiAwarenessContext");
    auto get_awareness = user32_function<GetAwareness>("GetAwarenessFromDpiAwarenessContext");
    if (!get_context || !get_awareness)
        return "unknown";
    switch (get_awareness(get_context())) {
    case DPI_AWARENESS_PER_MONITOR_AWARE:
        return "per-monitor";
    case DPI_AWARENESS_SYSTEM_AWARE:
        return "system";
    case DPI_AWARENESS_UNAWARE:
        return "unaware";
    default:
        return "unknown";
    }
}

} // namespace

std::string make_process_dpi_aware() noexcept {
    // A process's awareness is set once: a refusal with "access denied" means it is set already
    // (some systems start every process aware), and what it is set to stands.
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    std::string refused;
    if (auto set = user32_function<SetContext>("SetProcessDpiAwarenessContext")) {
        if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            return "per-monitor v2";
        // Taken at once, because later calls overwrite the thread's last error. This first refusal
        // is what the caller gets if the older forms fail too.
        refused = os::last_failure("SetProcessDpiAwarenessContext(PER_MONITOR_AWARE_V2)");
        if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))
            return "per-monitor";
        if (GetLastError() == ERROR_ACCESS_DENIED)
            return current_awareness() + " (set before)";
    }
    using SetAwareness = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        auto set = reinterpret_cast<SetAwareness>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
        const HRESULT result = set ? set(PROCESS_PER_MONITOR_DPI_AWARE) : E_NOTIMPL;
        if (SUCCEEDED(result))
            return "per-monitor";
        if (result == E_ACCESSDENIED)
            return current_awareness() + " (set before)";
    }
    if (SetProcessDPIAware())
        return "system";
    // Empty only where SetProcessDpiAwarenessContext does not exist; then the oldest call's own
    // error is reported.
    return refused.empty() ? os::last_failure("SetProcessDPIAware") : refused;
}

UINT window_dpi(HWND window) noexcept {
    using GetDpi = UINT(WINAPI*)(HWND);
    if (auto get = user32_function<GetDpi>("GetDpiForWindow")) {
        // GetDpiForWindow answers 0 for an invalid handle, which leads on to the screen's DPI.
        if (const UINT dpi = get(window); dpi != 0)
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// 96 DPI is a scale of 100 %. For example, 101 logical pixels at 144 DPI give 151.5, and lround
// takes halves away from zero, so the answer is 152.
int physical(double logical, UINT dpi) noexcept {
    return static_cast<int>(std::lround(logical * static_cast<double>(dpi) / 96.0));
}

SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) noexcept {
    RECT rect{0, 0, client.cx, client.cy};
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    auto adjust = user32_function<Adjust>("AdjustWindowRectExForDpi");
    if (!adjust || !adjust(&rect, style, FALSE, ex_style, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    // The frame grows outwards from a client area at the origin, so left and top turn negative and
    // the size is the difference of the edges.
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace framework::win32
