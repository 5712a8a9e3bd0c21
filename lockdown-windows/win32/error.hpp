#pragma once
// A failed Windows call becomes its text here, and only here.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orlu::lockdown_windows::win32 {

// The system error of a Win32 error code: its message and the code as an HRESULT.
std::string system_error(DWORD code);
// The calling thread's last error, in the same form.
inline std::string last_error() {
    return system_error(GetLastError());
}

// UTF-16 as Windows spells it.
std::wstring wide(std::string_view utf8);
std::string narrow(const wchar_t* text, std::size_t length);

} // namespace orlu::lockdown_windows::win32
