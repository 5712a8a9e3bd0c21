// The process monitor under Wine: dummy programs started under disallowed names, one of them
// renamed and found by the OriginalFilename of its version resource.
#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/lockdown_windows/processes.hpp"
#include "orlu/lockdown_windows/win32.hpp"
#include "win32_helpers.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace orlu::lockdown_windows {
namespace {

// Copies of the dummy programs in a folder of their own, started under the names given; the
// test ends whatever it started and is still running.
class StartedPrograms {
public:
    StartedPrograms() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"orlu-lockdown-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        m_folder += L"\\";
    }
    ~StartedPrograms() {
        for (auto& [pid, process] : m_processes) {
            if (WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT)
                TerminateProcess(process.get(), 0);
            WaitForSingleObject(process.get(), 5000);
        }
        m_processes.clear();
        for (const auto& file : m_files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    // Starts `program` (next to this test) as `name`; answers its process id, 0 on failure.
    DWORD start(const std::wstring& program, const std::wstring& name) {
        const std::wstring path = m_folder + name;
        if (!CopyFileW((testing::module_folder() + program).c_str(), path.c_str(), FALSE))
            return 0;
        m_files.push_back(path);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        std::wstring command = L"\"" + path + L"\"";
        if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process))
            return 0;
        const base::win32::UniqueHandle thread(process.hThread);
        m_processes[process.dwProcessId] = base::win32::UniqueHandle(process.hProcess);
        return process.dwProcessId;
    }

    // Whether the process ended with exit code 1 (the code the monitor closes with).
    bool closed(DWORD pid) {
        const HANDLE process = m_processes.at(pid).get();
        if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0)
            return false;
        DWORD code = 0;
        return GetExitCodeProcess(process, &code) && code == 1;
    }

private:
    std::wstring m_folder;
    std::vector<std::wstring> m_files;
    std::map<DWORD, base::win32::UniqueHandle> m_processes;
};

bool listed(Machine& machine, DWORD pid) {
    const auto snapshot = machine.process_snapshot();
    return snapshot && std::any_of(snapshot->begin(), snapshot->end(),
                                   [&](const SnapshotEntry& entry) { return entry.pid == pid; });
}

TEST(RealProcesses, AreListedWithTheirImagePathAndVersionStrings) {
    Machine& machine = win32_machine();
    StartedPrograms programs;
    const DWORD notes = programs.start(L"lockdown_dummy_versioned.exe", L"notes.exe");
    ASSERT_NE(notes, 0u);
    ASSERT_TRUE(testing::wait_until([&] { return listed(machine, notes); }));
    const auto path = machine.process_image_path(notes);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->ends_with("\\notes.exe")) << *path;
    EXPECT_EQ(process_file_name(machine, notes), "notes.exe");
    EXPECT_EQ(machine.version_string(*path, "OriginalFilename"), "Zoom.exe");
    EXPECT_EQ(machine.version_string(*path, "FileDescription"), "Kestrova Test Meetings");
    EXPECT_EQ(machine.version_string(*path, "CompanyName"), std::nullopt);
}

TEST(RealProcesses, AreNamedForTheBriefingAndClosedByTheScan) {
    Machine& machine = win32_machine();
    StartedPrograms programs;
    const DWORD sharex = programs.start(L"lockdown_dummy.exe", L"ShareX.exe");
    const DWORD zoom = programs.start(L"lockdown_dummy_versioned.exe", L"Zoom.exe");
    const DWORD notes = programs.start(L"lockdown_dummy_versioned.exe", L"notes.exe");
    ASSERT_NE(sharex, 0u);
    ASSERT_NE(zoom, 0u);
    ASSERT_NE(notes, 0u);
    ASSERT_TRUE(testing::wait_until([&] {
        return listed(machine, sharex) && listed(machine, zoom) && listed(machine, notes);
    }));

    // Only executable names count for the briefing; notes.exe is not listed.
    EXPECT_EQ(applications(machine, disallowed_names()),
              (std::vector<std::string>{"Kestrova Test Meetings", "ShareX"}));

    ProcessMonitor monitor;
    LockdownReport report = fresh_report();
    std::vector<IntegrityEvent> events;
    scan_processes(machine, monitor, report, events);
    EXPECT_TRUE(report.measures.at(Measure::ProcessMonitor).is_applied());
    std::vector<std::string> names;
    for (const auto& event : events) {
        const auto* closed = std::get_if<event::ProcessClosed>(&event);
        ASSERT_NE(closed, nullptr);
        EXPECT_TRUE(closed->closed) << closed->name;
        names.push_back(closed->name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ShareX.exe", "Zoom.exe", "notes.exe"}));
    EXPECT_TRUE(programs.closed(sharex));
    EXPECT_TRUE(programs.closed(zoom));
    EXPECT_TRUE(programs.closed(notes));
}

TEST(RealProcesses, ReportOnlyLeavesThemRunning) {
    Machine& machine = win32_machine();
    StartedPrograms programs;
    const DWORD slack = programs.start(L"lockdown_dummy.exe", L"slack.exe");
    ASSERT_NE(slack, 0u);
    ASSERT_TRUE(testing::wait_until([&] { return listed(machine, slack); }));
    ProcessMonitor monitor;
    monitor.report_only = true;
    LockdownReport report = fresh_report();
    std::vector<IntegrityEvent> events;
    scan_processes(machine, monitor, report, events);
    EXPECT_EQ(events, (std::vector<IntegrityEvent>{event::ProcessClosed{"slack.exe", false}}));
    EXPECT_TRUE(listed(machine, slack));
}

TEST(RealProcesses, TerminatingAnUnknownProcessNamesOpenProcess) {
    const auto result = win32_machine().terminate_process(0xFFFFFFF0u);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().function, "OpenProcess");
    EXPECT_TRUE(result.error().text().starts_with("OpenProcess failed: ")) << result.error().text();
}

} // namespace
} // namespace orlu::lockdown_windows
