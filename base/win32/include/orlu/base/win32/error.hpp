#pragma once
// A failed Windows call becomes its text here, and only here: the function's name, " failed: "
// and the system error (see error_text.hpp for the form). Windows only.

#include "orlu/base/win32/error_text.hpp"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlu::base::win32 {

// The system's message for a code (a Win32 error or an HRESULT) without its final line break;
// from `module`'s message table when one is given, else (or when it has none) the system's. None
// when neither has a message.
std::optional<std::string> system_message(std::uint32_t code, HMODULE module = nullptr);

// The system error of a Win32 error code: its message and the code as an HRESULT.
std::string system_error(std::uint32_t code);
// The calling thread's last error, in the same form.
std::string last_error();

// The failure of a call: its name, " failed: " and the system error of `code`.
std::string failure(std::string_view function, std::uint32_t code);
// The same with the calling thread's last error.
std::string last_failure(std::string_view function);

// The description a failed COM call left as the thread's error information, taking it (the
// information is cleared); none when there is none or it has no description.
std::optional<std::string> com_error_description();
// The error of a failed COM call: the description it left, else the system's message for the
// HRESULT, followed by the code; the code alone when there is neither.
std::string hresult_error(HRESULT result);
// The failure of a COM call: its name, " failed: " and hresult_error.
std::string hresult_failure(std::string_view function, HRESULT result);

} // namespace orlu::base::win32
