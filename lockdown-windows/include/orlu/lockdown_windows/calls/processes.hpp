#pragma once
// The process snapshot, image paths, version strings and closing a process.

#include "orlu/lockdown_windows/calls/call.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlu::lockdown_windows {

// One process as the process snapshot lists it.
struct SnapshotEntry {
    std::string exe_name;
    std::uint32_t pid = 0;
};

class ProcessCalls : public virtual OwnProcess {
public:
    // CreateToolhelp32Snapshot, then Process32FirstW and Process32NextW.
    virtual CallResult<std::vector<SnapshotEntry>> process_snapshot() = 0;
    virtual std::optional<std::string> process_image_path(std::uint32_t pid) = 0;
    virtual std::optional<std::string> version_string(const std::string& path,
                                                      std::string_view name) = 0;
    // OpenProcess, then TerminateProcess.
    virtual CallResult<void> terminate_process(std::uint32_t pid) = 0;
};

} // namespace orlu::lockdown_windows
