// Per-monitor DPI: the process's awareness, and logical sizes in a window's physical pixels.
#pragma once

#include <windows.h>

#include <string>

namespace framework::win32 {

// Asks for the best per-monitor awareness the system grants: per-monitor v2, per-monitor, then
// system-wide. Answers the form that was granted ("per-monitor v2", ...), or the last refusal.
std::string make_process_dpi_aware() noexcept;

// The DPI of the monitor the window is on (96 without per-monitor support).
[[nodiscard]] UINT window_dpi(HWND window) noexcept;

// A length in logical pixels at the DPI, rounded to whole physical pixels.
[[nodiscard]] int physical(double logical, UINT dpi) noexcept;

// The outer rectangle's size for a client area of the size, with the style, at the DPI.
[[nodiscard]] SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) noexcept;

} // namespace framework::win32
