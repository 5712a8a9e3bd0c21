#pragma once
// Text helpers of the lockdown: the shown form of a system error, UTF-16 conversions, lower-casing
// and trimming of names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlu::lockdown_windows {

// HRESULT_FROM_WIN32: codes that already look like an HRESULT (0 or negative) pass unchanged.
std::uint32_t hresult_from_win32(std::uint32_t code) noexcept;

// The system error as failure texts show it: the message, a space and the code as "(0x%08X)";
// the code alone ("0x%08X") when the system has no message. Trailing white space (the line break
// the system ends its messages with) is dropped from the message.
std::string system_error_text(std::optional<std::string_view> message, std::uint32_t hresult);

// The failure of a Windows call: its name, " failed: " and the system error.
std::string call_failed(std::string_view function, std::string_view system_error);

// UTF-16 to UTF-8 with every unpaired surrogate replaced by U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);
// UTF-16 to UTF-8, or none when the text holds an unpaired surrogate.
std::optional<std::string> utf8_from_utf16_strict(std::u16string_view text);
// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

// The full lower-case mapping of a UTF-8 text (bytes that are not UTF-8 are kept as they are).
std::string to_lower(std::string_view text);
// The same into `out`, reusing its storage.
void to_lower_into(std::string_view text, std::string& out);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

// Same length, letters A-Z equal to a-z, every other byte equal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

} // namespace orlu::lockdown_windows
