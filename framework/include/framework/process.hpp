#pragma once
// Starting the program again goes through a seam of its own, so that tests can check restarts
// without starting anything. Ending the process is orlu::process's seam (orlu/base/process.hpp).

#include "orlu/base/result.hpp"

#include <functional>

namespace framework::process {

// A test's stand-in for starting the program again.
using StartAgainHook = std::function<orlu::Result<void>()>;

// Replaces the hook; returns the previous one. An empty hook restores the real start.
StartAgainHook set_start_again_hook(StartAgainHook hook);

// Starts the running executable again with the arguments this process was started with.
[[nodiscard]] orlu::Result<void> start_again();

} // namespace framework::process
