// The process snapshot, image paths, version strings and closing a process.
#include "machine.hpp"
#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/base/win32/wide.hpp"
#include "orlu/lockdown_windows/version_block.hpp"

#include <windows.h>

#include <cwchar>
#include <tlhelp32.h>
#include <vector>
#include <winver.h>

namespace orlu::lockdown_windows::win32 {
namespace {

using base::win32::narrow;
using base::win32::UniqueFileHandle;
using base::win32::UniqueHandle;
using base::win32::wide;

constexpr DWORD IMAGE_PATH_UNITS = 1024;

} // namespace

CallResult<std::vector<SnapshotEntry>> Win32Processes::process_snapshot() {
    const UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return last_call_error("CreateToolhelp32Snapshot");
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(PROCESSENTRY32W);
    if (!Process32FirstW(snapshot.get(), &entry))
        return last_call_error("Process32FirstW");
    std::vector<SnapshotEntry> entries;
    do {
        const std::size_t length = wcsnlen(entry.szExeFile, MAX_PATH);
        entries.push_back(
            SnapshotEntry{narrow(std::wstring_view(entry.szExeFile, length)), entry.th32ProcessID});
    } while (Process32NextW(snapshot.get(), &entry));
    return entries;
}

std::optional<std::string> Win32Processes::process_image_path(std::uint32_t pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return std::nullopt;
    std::vector<wchar_t> buffer(IMAGE_PATH_UNITS);
    DWORD size = IMAGE_PATH_UNITS;
    if (!QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size))
        return std::nullopt;
    return narrow(std::wstring_view(buffer.data(), size));
}

std::optional<std::string> Win32Processes::version_string(const std::string& path,
                                                          std::string_view name) {
    const std::wstring wide_path = wide(path);
    const DWORD size = GetFileVersionInfoSizeW(wide_path.c_str(), nullptr);
    if (size == 0)
        return std::nullopt;
    std::vector<std::byte> block(size);
    if (!GetFileVersionInfoW(wide_path.c_str(), 0, size, block.data()))
        return std::nullopt;
    const VersionQuery query = [&](std::u16string_view text) -> std::optional<RawVersionValue> {
        const std::wstring wide_query(text.begin(), text.end());
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), wide_query.c_str(), &value, &length))
            return std::nullopt;
        return RawVersionValue{static_cast<const std::byte*>(value), length};
    };
    const std::wstring wide_name = wide(name);
    const std::u16string name16(wide_name.begin(), wide_name.end());
    return version_string_in_block(block, name16, query);
}

CallResult<void> Win32Processes::terminate_process(std::uint32_t pid) {
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process)
        return last_call_error("OpenProcess");
    if (!TerminateProcess(process.get(), 1))
        return last_call_error("TerminateProcess");
    return {};
}

} // namespace orlu::lockdown_windows::win32
