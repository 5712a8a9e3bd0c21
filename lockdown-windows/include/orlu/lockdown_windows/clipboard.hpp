#pragma once
// Emptying the system clipboard, when the lockdown is applied and again when it is restored.

#include "orlu/base/result.hpp"
#include "orlu/lockdown_windows/calls/clipboard.hpp"

#include <chrono>
#include <string_view>

namespace orlu::lockdown_windows {

inline constexpr int CLIPBOARD_TRIES = 5;
inline constexpr std::chrono::milliseconds CLIPBOARD_PAUSE{20};
inline constexpr std::string_view CLIPBOARD_TARGET = "orlu_lockdown_windows::win32::clipboard";

// Opens the clipboard (another application may hold it for a moment: up to five tries with a
// pause of 20 ms between them, through the clock seam), empties it and closes it again.
Result<void> clear_clipboard(ClipboardCalls& machine);

} // namespace orlu::lockdown_windows
