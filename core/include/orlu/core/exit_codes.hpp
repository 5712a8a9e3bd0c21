#pragma once
// The codes the shell ends with; the process-exit seam itself is in orlu/base/process.hpp.

namespace orlu::process {

inline constexpr int EXIT_ORDERLY = 0;
inline constexpr int EXIT_WATCHDOG = 70;
inline constexpr int EXIT_SECOND_TERMINATION = 130;

} // namespace orlu::process
