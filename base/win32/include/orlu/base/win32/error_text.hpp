#pragma once
// How a failed Windows call is shown, as plain text: the function's name, " failed: " and the
// system error, which is the system's message followed by the code in parentheses as "0x" and
// eight upper-case hexadecimal digits, or the code alone when there is no message. Portable, so
// that the decisions above the calls and their fakes show failures the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlu::base::win32 {

// HRESULT_FROM_WIN32: a Win32 code in the Win32 facility; codes that already look like an HRESULT
// (0 or negative) pass unchanged.
std::uint32_t hresult_from_win32(std::uint32_t code) noexcept;

// "message (0x%08X)", or "0x%08X" when there is no message. Trailing white space (the line break
// the system ends its messages with) is dropped from the message.
std::string error_text(std::optional<std::string_view> message, std::uint32_t code);

// The failure of a call: its name, " failed: " and the error as error_text shows it.
std::string call_failed(std::string_view function, std::string_view error);

} // namespace orlu::base::win32
