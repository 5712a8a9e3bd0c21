#include "../start_again.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/unique_resource.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace framework::process {

orlu::Result<void> platform_start_again() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return orlu::make_error(length == 0 ? orlu::base::win32::last_failure("GetModuleFileNameW")
                                            : orlu::base::win32::failure(
                                                  "GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER));
    // The command line is handed on whole, so the new process sees the same arguments.
    std::wstring command_line = GetCommandLineW();
    std::vector<wchar_t> writable(command_line.begin(), command_line.end());
    writable.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.data(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return orlu::make_error(orlu::base::win32::last_failure("CreateProcessW"));
    // The new process runs on its own; this one keeps no handle to it.
    const orlu::base::win32::UniqueHandle thread(info.hThread);
    const orlu::base::win32::UniqueHandle process(info.hProcess);
    return {};
}

} // namespace framework::process
