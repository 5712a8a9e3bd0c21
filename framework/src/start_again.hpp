#pragma once
// Starting the running executable again with the arguments this process was started with.

#include "orlu/base/result.hpp"

namespace framework::process {

[[nodiscard]] orlu::Result<void> platform_start_again();

} // namespace framework::process
