#pragma once
// Text helpers of the lockdown: lower-casing and trimming of names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlu::lockdown_windows {

// The full lower-case mapping of a UTF-8 text (bytes that are not UTF-8 are kept as they are).
std::string to_lower(std::string_view text);
// The same into `out`, reusing its storage.
void to_lower_into(std::string_view text, std::string& out);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

// Same length, letters A-Z equal to a-z, every other byte equal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

} // namespace orlu::lockdown_windows
