#include "machine.hpp"

#include "orlu/base/win32/error.hpp"
#include "orlu/lockdown_windows/win32.hpp"

#include <windows.h>

namespace orlu::lockdown_windows {

Machine& win32_machine() {
    static win32::Win32Machine machine;
    return machine;
}

std::unique_ptr<Lockdown> make_windows_lockdown(ReportOnly report_only) {
    return std::make_unique<WindowsLockdown>(win32_machine(), report_only);
}

namespace win32 {

std::uint32_t Win32Machine::current_process_id() {
    return GetCurrentProcessId();
}
std::uint32_t Win32Machine::current_thread_id() {
    return GetCurrentThreadId();
}

CallError last_call_error(std::string_view function) {
    // Read first, before anything else can change it.
    const DWORD code = GetLastError();
    return CallError{std::string(function), base::win32::system_error(code)};
}

} // namespace win32
} // namespace orlu::lockdown_windows
