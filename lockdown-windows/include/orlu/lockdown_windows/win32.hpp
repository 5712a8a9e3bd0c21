#pragma once
// The Windows build's entry points: the real machine and the lockdown built on it.

#include "orlu/core/lockdown.hpp"
#include "orlu/lockdown_windows/lockdown.hpp"
#include "orlu/lockdown_windows/machine.hpp"

#include <memory>

namespace orlu::lockdown_windows {

// The process's one real machine (it holds no state of its own beyond the main thread's watch).
Machine& win32_machine();

// The Windows lockdown on the real machine, not applied.
std::unique_ptr<Lockdown> make_windows_lockdown(ReportOnly report_only);

} // namespace orlu::lockdown_windows
