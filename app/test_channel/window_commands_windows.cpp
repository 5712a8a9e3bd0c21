/*
 * Answers, as JSON, what Windows itself reports about the exam window and the process's other
 * windows. The reading commands look the exam window up anew at each call and then ask Win32 for
 * styles, rectangles and texts, so a test sees the window's real state rather than what the
 * application believes. The hang command is different: it answers first and blocks the main thread
 * afterwards, by way of a helper thread.
 */
#include "exam_handle.hpp"
#include "orlu/app/window.hpp"
#include "orlu/base/win32/wide.hpp"
#include "window_commands.hpp"

#include <windows.h>

#include <exception>
#include <framework/detached_thread.hpp>
#include <string>
#include <thread>
#include <vector>

namespace orlu::test_channel {
namespace {

// right and bottom lie just outside the rectangle, so left 100 and right 900 give a width of 800.
// On a monitor to the left of the primary one, left is negative.
Json rect_json(const RECT& rect) {
    return Json{{"left", rect.left},
                {"top", rect.top},
                {"width", rect.right - rect.left},
                {"height", rect.bottom - rect.top}};
}

// The first `length` units of a text a window call filled in; none when the call failed.
std::string narrow(const wchar_t* text, int length) {
    // The calls return 0 both for a failure and for an empty text, so either gives an empty
    // string.
    if (length <= 0)
        return {};
    return base::win32::narrow(std::wstring_view(text, static_cast<std::size_t>(length)));
}

std::string window_text(HWND window) {
    // Room for 511 characters and the terminator; a longer title is cut.
    wchar_t text[512];
    return narrow(text, GetWindowTextW(window, text, 512));
}

std::string class_name(HWND window) {
    wchar_t name[256];
    return narrow(name, GetClassNameW(window, name, 256));
}

Result<Json> window_state(const framework::App& app) {
    const HWND window = ORLU_TRY(exam_hwnd(app));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    RECT rect{};
    GetWindowRect(window, &rect);
    RECT client{};
    GetClientRect(window, &client);
    MONITORINFO monitor{};
    // GetMonitorInfoW needs the size set before the call and fails without it.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    // Greyed SC_CLOSE is how the window says it cannot be closed.
    const HMENU menu = GetSystemMenu(window, FALSE);
    // GetMenuState gives 0xFFFFFFFF when the item does not exist. A missing menu takes the same
    // value, so both count as close not enabled.
    const UINT close_state = menu ? GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) : 0xFFFFFFFFu;
    const bool close_enabled =
        close_state != 0xFFFFFFFFu && (close_state & (MF_GRAYED | MF_DISABLED)) == 0;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so it needs the full comparison:
    // a window with just a border has no caption. The client rectangle starts at 0, 0, so its
    // right and bottom are its size. "fullscreen" asks for exact equality: on a 1920 by 1080
    // monitor, a window of 1920 by 1040 is not fullscreen.
    return Json{
        {"hwnd", reinterpret_cast<std::uintptr_t>(window)},
        {"title", window_text(window)},
        {"class", class_name(window)},
        {"style", style},
        {"ex_style", ex_style},
        {"caption", (style & WS_CAPTION) == WS_CAPTION},
        {"sysmenu", (style & WS_SYSMENU) != 0},
        {"thickframe", (style & WS_THICKFRAME) != 0},
        {"minimizebox", (style & WS_MINIMIZEBOX) != 0},
        {"maximizebox", (style & WS_MAXIMIZEBOX) != 0},
        {"popup", (style & WS_POPUP) != 0},
        {"visible", IsWindowVisible(window) != FALSE},
        {"close_enabled", close_enabled},
        {"topmost", (ex_style & WS_EX_TOPMOST) != 0},
        {"rect", rect_json(rect)},
        {"client", Json{{"width", client.right}, {"height", client.bottom}}},
        {"monitor", rect_json(monitor.rcMonitor)},
        {"work_area", rect_json(monitor.rcWork)},
        {"fullscreen", EqualRect(&rect, &monitor.rcMonitor) != FALSE},
        {"foreground", GetForegroundWindow() == window},
        {"dpi", GetDpiForWindow(window)},
    };
}

struct WindowSearch {
    DWORD process = 0;
    std::string class_name;
    std::vector<HWND> found;
};

// EnumWindows calls this for one top-level window after another, and TRUE keeps it going. The
// context is the WindowSearch on the caller's stack, which stays valid because EnumWindows returns
// after the last call.
BOOL CALLBACK collect_window(HWND window, LPARAM context) noexcept {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window) &&
        class_name(window) == search->class_name)
        search->found.push_back(window);
    return TRUE;
}

// The process's visible top-level windows of one class (dialogs are "#32770"), oldest first.
Result<Json> windows_of_class(const framework::App& app, std::string name) {
    // A missing exam window is not a failure here: the list is still made, with owned_by_exam
    // false throughout.
    const auto exam = exam_hwnd(app);
    WindowSearch search;
    search.process = GetCurrentProcessId();
    search.class_name = std::move(name);
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
    Json windows = Json::array();
    for (HWND window : search.found) {
        RECT rect{};
        GetWindowRect(window, &rect);
        const HWND owner = GetWindow(window, GW_OWNER);
        const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
        windows.push_back(Json{{"title", window_text(window)},
                               {"rect", rect_json(rect)},
                               {"owned_by_exam", exam && owner == *exam},
                               {"topmost", (ex_style & WS_EX_TOPMOST) != 0},
                               {"foreground", GetForegroundWindow() == window}});
    }
    return windows;
}

Result<Json> page_address(const framework::App& app) {
    auto window = app::exam_window(app);
    if (!window)
        return make_error("there is no exam window");
    return Json(ORLU_TRY(window->url()));
}

} // namespace

void add_window_commands(Channel& channel, const framework::App& app) {
    channel.add("window", [app](const Json&) { return window_state(app); });
    channel.add("dialogs", [app](const Json&) { return windows_of_class(app, "#32770"); });
    channel.add("windows", [app](const Json& args) -> Result<Json> {
        return windows_of_class(app, ORLU_TRY(string_arg(args, "class")));
    });
    channel.add("address", [app](const Json&) { return page_address(app); });
    // The answer goes out first; the hang is the next task the main thread takes. It is posted
    // from a thread of its own, since posting from the main thread would run it at once. It is
    // bounded, so that a watchdog that never fires still lets the test end the process.
    channel.add("hang", [app](const Json&) -> Result<Json> {
        // A thread that cannot start is reported with a text of its own rather than the channel's
        // general "the command threw".
        try {
            framework::start_detached([app] {
                (void)app.run_on_main_thread([] {
                    // 600 sleeps of one second make about ten minutes.
                    for (int second = 0; second < 600; ++second)
                        Sleep(1000);
                });
            });
        } catch (const std::exception& failure) {
            return make_error(std::string("could not start the hang's thread: ") + failure.what());
        }
        return Json("hanging");
    });
}

} // namespace orlu::test_channel
