#pragma once
// Termination requests from outside: console control events on Windows, SIGINT, SIGTERM and SIGHUP
// on Linux. The first one restores the machine and quits; any later one ends the process at once
// with exit code 130.

#include "orlu/base/result.hpp"

#include <atomic>
#include <functional>

namespace orlu::app {

// Set by the first termination request.
extern std::atomic<bool> TERMINATION_IN_PROGRESS;

// Installs the platform's handler and starts the thread that answers it. `on_terminate` runs on
// that thread for the first request (it restores the machine and quits).
[[nodiscard]] Result<void> install_termination_signals(std::function<void()> on_terminate);

namespace detail {

// The platform part: registers the handler and returns a function that blocks until the next
// request (false when waiting failed, which ends the thread).
[[nodiscard]] Result<std::function<bool()>> register_termination_handler();

// One answered request: the loop body, shared by both platforms.
void answer_termination_request(const std::function<void()>& on_terminate);

// The body of the termination thread: answers each request `wait` returns until waiting fails.
void termination_signal_loop(const std::function<bool()>& wait,
                             const std::function<void()>& on_terminate);

} // namespace detail
} // namespace orlu::app
