#pragma once
// Ending the process goes through one seam, so that every exit code can be tested without dying.

#include <functional>
#include <string_view>

namespace orlu::process {

// A step that must not fail ends the process with this code.
inline constexpr int EXIT_MUST_NOT_FAIL = 101;

// A test's stand-in for ending the process: it may record the code, throw, or return.
using ExitHook = std::function<void(int code)>;

// Ends the process with `code`: buffered standard streams are flushed, then std::_Exit, so no
// static destructors or atexit handlers run. An installed hook is called first; when it returns,
// the process ends all the same.
[[noreturn]] void exit(int code);

// The same, except that it returns when a hook returns: the caller (an event loop) then winds down
// as if the process had ended.
void end(int code);

// Replaces the exit hook; returns the previous one. An empty hook restores the real exit. Hooks
// are called from any thread.
ExitHook set_exit_hook(ExitHook hook);

// A step that must not fail: logs the statement at error under `target` (standard error and the
// log file, through the installed logger) or, when no logger takes the line, writes it to standard
// error itself; then ends the process with 101.
[[noreturn]] void must_not_fail(std::string_view statement, std::string_view target = "orlu");

} // namespace orlu::process
