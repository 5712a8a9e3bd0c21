#pragma once
// Real windows, message pumping and bounded waits for the Wine tests.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace orlu::lockdown_windows::testing {

inline LRESULT CALLBACK test_window_proc(HWND window, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
    return DefWindowProcW(window, message, wparam, lparam);
}

// A plain visible top-level window of this process.
inline HWND make_test_window(int x = 100, int y = 100, int width = 640, int height = 480) {
    static const bool registered = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = test_window_proc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        window_class.lpszClassName = L"OrluLockdownTestWindow";
        return RegisterClassExW(&window_class) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExW(0, L"OrluLockdownTestWindow", L"exam", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           x, y, width, height, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

// Handles this thread's pending messages for about `duration`.
inline void pump_messages(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

// Polls (pumping messages) until `done` or the time is up; answers `done()`.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pump_messages(std::chrono::milliseconds(10));
    }
    return true;
}

// The folder of this test program, with a final backslash.
inline std::wstring module_folder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

} // namespace orlu::lockdown_windows::testing
