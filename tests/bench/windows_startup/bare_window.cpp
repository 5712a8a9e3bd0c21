// The floor of the Windows start-up benchmark: one window with the briefing window's inner size
// (720 by 700), centred, painted with one colour (the command line's RRGGBB), and nothing else. It
// ends by itself after a minute.
#include <windows.h>

#include <cwchar>

namespace {

// Set at most once, in wWinMain before the window exists, and read by WM_PAINT on the same thread,
// so it needs no lock.
COLORREF colour = RGB(0xF4, 0xF1, 0xEA);

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    // Both the minute's timer and the closing of the window end the message loop.
    case WM_TIMER:
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
    // A text of any other length keeps the default colour. "F4F1EA" parses to 0xF4F1EA, and the
    // shifts take out F4, F1 and EA, since COLORREF stores red in the lowest byte.
    if (command_line != nullptr && std::wcslen(command_line) == 6) {
        const unsigned long rgb = std::wcstoul(command_line, nullptr, 16);
        colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"BenchBareWindow";
    RegisterClassW(&window_class);
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    RECT rect{0, 0, 720, 700};
    // Grows the rectangle by caption and borders so that the client area is 720 by 700. Its left
    // and top turn negative, so the outer size is taken as differences.
    AdjustWindowRect(&rect, style, FALSE);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND window = CreateWindowExW(0, L"BenchBareWindow", L"bare window", style,
                                  work.left + (work.right - work.left - width) / 2,
                                  work.top + (work.bottom - work.top - height) / 2, width, height,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    SetTimer(window, 1, 60000, nullptr);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; either ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
