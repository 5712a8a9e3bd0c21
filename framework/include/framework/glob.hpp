#pragma once
// The framework's one pattern match, for remote capability paths and web-resource filters alike.

#include <string_view>

namespace framework {

// "*" matches any run of characters (none included), every other character itself.
[[nodiscard]] bool glob_matches(std::string_view pattern, std::string_view text) noexcept;

} // namespace framework
