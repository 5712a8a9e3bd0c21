#include "../start_again.hpp"

#include <windows.h>

#include <fmt/format.h>
#include <string>
#include <vector>

namespace framework::process {

Result<void> platform_start_again() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return make_error(fmt::format("GetModuleFileNameW failed: 0x{:08X}",
                                      static_cast<unsigned>(GetLastError())));
    // The command line is handed on whole, so the new process sees the same arguments.
    std::wstring command_line = GetCommandLineW();
    std::vector<wchar_t> writable(command_line.begin(), command_line.end());
    writable.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.data(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return make_error(
            fmt::format("CreateProcessW failed: 0x{:08X}", static_cast<unsigned>(GetLastError())));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
}

} // namespace framework::process
