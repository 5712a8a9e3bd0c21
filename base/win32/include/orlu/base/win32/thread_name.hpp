#pragma once
// Naming threads, so that debuggers and crash reports show which one is which. Windows only.

#include <string_view>

namespace orlu::base::win32 {

// Names the calling thread; nothing happens on a system without thread descriptions.
void set_thread_name(std::string_view name) noexcept;

} // namespace orlu::base::win32
