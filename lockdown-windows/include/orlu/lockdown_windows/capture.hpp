#pragma once
// Capture exclusion, the z-order band and the foreground: the window operations behind the
// CaptureExclusion and ForegroundEnforcement measures.

#include "orlu/base/result.hpp"
#include "orlu/lockdown_windows/calls/windows.hpp"

#include <cstdint>
#include <string_view>

namespace orlu::lockdown_windows {

inline constexpr std::uint32_t WDA_NONE_AFFINITY = 0x0;
inline constexpr std::uint32_t WDA_EXCLUDEFROMCAPTURE_AFFINITY = 0x11;

inline constexpr std::string_view CAPTURE_TARGET = "orlu_lockdown_windows::win32::capture";
inline constexpr std::string_view FOREGROUND_REFUSED =
    "Windows refused to give the exam window the foreground";

// Excludes the window from capture and confirms it by reading the affinity back.
Result<void> exclude_from_capture(WindowCalls& machine, WindowId window);
Result<void> check_capture_exclusion(WindowCalls& machine, WindowId window);
// Lets the window be captured again; a failure is only warned about.
void allow_capture(WindowCalls& machine, WindowId window);
// Moves the window into or out of the topmost band without moving, sizing or activating it.
Result<void> set_topmost(WindowCalls& machine, WindowId window, Topmost topmost);
// Gives the window the foreground; sends no synthetic input to unlock it.
Result<void> take_foreground(WindowCalls& machine, WindowId window);

} // namespace orlu::lockdown_windows
