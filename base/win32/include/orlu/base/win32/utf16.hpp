#pragma once
// The one conversion between UTF-8 and UTF-16, the encoding Windows speaks, and the UTF-8 halves
// it is made of.

#include <optional>
#include <string>
#include <string_view>

namespace orlu::base::win32 {

// UTF-16 to UTF-8 with every unpaired surrogate replaced by U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);
// UTF-16 to UTF-8, or none when the text holds an unpaired surrogate.
std::optional<std::string> utf8_from_utf16_strict(std::u16string_view text);
// UTF-8 to UTF-16; every byte that does not start a valid sequence becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

// The scalar value of the UTF-8 sequence at `i`, its byte count in `length`; none (and `length`
// 1) for a byte that does not start a valid, shortest-form sequence of a scalar value.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t i, std::size_t& length);
// Appends the UTF-8 bytes of a scalar value.
void append_utf8(std::string& out, char32_t c);

} // namespace orlu::base::win32
