#pragma once
// Ending and restarting the process go through one seam, so that tests can check exit codes and
// restarts without dying.

#include "orlu/base/result.hpp"

#include <functional>
#include <string_view>

namespace framework::process {

inline constexpr int EXIT_MUST_NOT_FAIL = 101;

struct Hooks {
    // Ends the process with the code. A test hook records the code and returns; the framework
    // then winds its loop down as if the process had ended.
    std::function<void(int code)> exit;
    // Starts the running executable again with the arguments this process was started with.
    std::function<orlu::Result<void>()> start_again;
};

// Replaces the hooks; an empty member keeps the real behaviour for that operation.
void set_hooks(Hooks hooks);

// Ends the process with `code` (no destructors, no atexit handlers; standard streams flushed),
// unless a test hook returns.
void end(int code);

// Starts the running executable again with the same arguments.
[[nodiscard]] orlu::Result<void> start_again();

// A step that must not fail: logs the statement at error and ends the process with 101. When a
// test hook returns, the process still ends, so use a death test for these roads.
[[noreturn]] void must_not_fail(std::string_view statement);

} // namespace framework::process
