#pragma once
// Ending the process goes through one seam, so that every exit code can be tested without dying.

#include <string_view>

namespace orlu::process {

// Exit codes the shell ends with.
inline constexpr int EXIT_ORDERLY = 0;
inline constexpr int EXIT_WATCHDOG = 70;
inline constexpr int EXIT_MUST_NOT_FAIL = 101;
inline constexpr int EXIT_SECOND_TERMINATION = 130;

using ExitHook = void (*)(int code);

// Ends the process with `code`: buffered standard streams are flushed, then std::_Exit, so no
// static destructors or atexit handlers run. A test may install a hook; a hook that returns falls
// through to the real exit.
[[noreturn]] void exit(int code);

// Replaces the exit hook; returns the previous one. nullptr restores the real exit.
ExitHook set_exit_hook(ExitHook hook) noexcept;

// A step that must not fail: writes the statement to standard error and ends with 101.
[[noreturn]] void must_not_fail(std::string_view statement);

} // namespace orlu::process
