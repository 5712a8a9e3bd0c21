// A window that writes the virtual-key code of every key that reaches it, one a line, to the file
// its command line names: how the suite sees which keys the keyboard hook let through. It ends by
// itself after two minutes, so that a failed case never leaves it behind.
#include <windows.h>

#include <cstdio>

namespace {

FILE* keys = nullptr;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        std::fprintf(keys, "%u\n", static_cast<unsigned>(wparam));
        std::fflush(keys);
        return 0;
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
    keys = _wfopen(command_line, L"a");
    if (keys == nullptr)
        return 1;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"OrluKeyRecorder";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, L"OrluKeyRecorder", L"orlu key recorder",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                  nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    SetTimer(window, 1, 120000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    std::fclose(keys);
    return 0;
}
