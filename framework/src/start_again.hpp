#pragma once
// Starting the running executable again with the arguments this process was started with.

#include "framework/result.hpp"

namespace framework::process {

[[nodiscard]] Result<void> platform_start_again();

} // namespace framework::process
