#pragma once
// Named threads keep their names on both platforms (debuggers, crash reports, `top -H`).

#include <string_view>

namespace orlu::app {

void set_current_thread_name(std::string_view name) noexcept;

} // namespace orlu::app
