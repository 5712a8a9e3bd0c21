#include "fakes/fake_machine.hpp"
#include "fakes/log_capture.hpp"
#include "orlu/lockdown_windows/processes.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

using testing::FakeMachine;
using testing::FakeProcess;

std::vector<IntegrityEvent> closed(std::initializer_list<std::pair<const char*, bool>> list) {
    std::vector<IntegrityEvent> events;
    for (const auto& [name, was_closed] : list)
        events.push_back(event::ProcessClosed{name, was_closed});
    return events;
}

class ProcessScan : public ::testing::Test {
protected:
    std::vector<IntegrityEvent> scan() {
        std::vector<IntegrityEvent> events;
        scan_processes(machine, monitor, report, events);
        return events;
    }

    FakeMachine machine;
    ProcessMonitor monitor;
    LockdownReport report = fresh_report();
};

TEST(DisallowedNames, HoldsTheSeventySevenNamesLowerCased) {
    const NameSet names = disallowed_names();
    EXPECT_EQ(names.size(), 77u);
    EXPECT_EQ(names.count("streamlabs obs.exe"), 1u);
    EXPECT_EQ(names.count("screenconnect.clientservice.exe"), 1u);
    EXPECT_EQ(names.count("Zoom.exe"), 0u);
}

TEST(CompareNamesIgnoringCase, OrdersByLowerCaseBytes) {
    EXPECT_EQ(compare_names_ignoring_case("Zoom", "zoom"), 0);
    EXPECT_LT(compare_names_ignoring_case("Discord", "zoom"), 0);
    EXPECT_LT(compare_names_ignoring_case("Zoo", "zoom"), 0);
    EXPECT_GT(compare_names_ignoring_case("\xC3\x84rger", "zoom"), 0);
}

TEST(OriginalFilenameKey, TrimsLowerCasesAndDropsMui) {
    EXPECT_EQ(original_filename_key("Zoom.exe.mui"), "zoom.exe");
    EXPECT_EQ(original_filename_key("  Zoom.exe \t"), "zoom.exe");
    EXPECT_EQ(original_filename_key(".mui"), "");
    EXPECT_EQ(original_filename_key("mui"), "mui");
}

TEST(ShellHosts, AreRecognisedWithAsciiCaseFolding) {
    EXPECT_TRUE(is_shell_host("searchhost.EXE"));
    EXPECT_TRUE(is_shell_host("StartMenuExperienceHost.exe"));
    EXPECT_FALSE(is_shell_host("explorer.exe"));
}

TEST_F(ProcessScan, ClosesADisallowedProcessAndReportsItOnce) {
    machine.add_process(10, "explorer.exe");
    machine.add_process(11, "OBS64.exe");
    EXPECT_EQ(scan(), closed({{"OBS64.exe", true}}));
    EXPECT_EQ(machine.terminated, std::vector<std::uint32_t>{11});
    EXPECT_TRUE(report.measures.at(Measure::ProcessMonitor).is_applied());
    EXPECT_TRUE(scan().empty());
}

TEST_F(ProcessScan, FindsARenamedProgramByItsOriginalFilename) {
    machine.add_process(12, "notes.exe").version["OriginalFilename"] = "Zoom.exe.mui";
    EXPECT_EQ(scan(), closed({{"notes.exe", true}}));
}

TEST_F(ProcessScan, MatchesATrimmedOriginalFilename) {
    machine.add_process(12, "notes.exe").version["OriginalFilename"] = "  Zoom.exe ";
    EXPECT_EQ(scan(), closed({{"notes.exe", true}}));
}

TEST_F(ProcessScan, NeverClosesItsOwnProcessWhateverItIsCalled) {
    machine.add_process(FakeMachine::OWN_PID, "chrome.exe");
    EXPECT_TRUE(scan().empty());
    EXPECT_TRUE(machine.terminate_attempts.empty());
}

TEST_F(ProcessScan, OnlyReportsWithReportOnly) {
    monitor.report_only = true;
    machine.add_process(13, "Discord.exe");
    EXPECT_EQ(scan(), closed({{"Discord.exe", false}}));
    EXPECT_TRUE(scan().empty());
    EXPECT_TRUE(machine.terminate_attempts.empty());
}

TEST_F(ProcessScan, TriesAFailedCloseEveryScanAndReportsTheSuccess) {
    testing::LogCapture log;
    machine.add_process(14, "Taskmgr.exe").terminate_fails = true;
    EXPECT_EQ(scan(), closed({{"Taskmgr.exe", false}}));
    EXPECT_TRUE(log.contains("could not close Taskmgr.exe (process 14): TerminateProcess failed: "
                             "Access is denied. (0x80070005)"));
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(machine.terminate_attempts.size(), 2u);
    EXPECT_TRUE(report.measures.at(Measure::ProcessMonitor).is_applied());
    machine.process(14).terminate_fails = false;
    EXPECT_EQ(scan(), closed({{"Taskmgr.exe", true}}));
}

TEST_F(ProcessScan, ReportsAgainAProcessFoundAfterAScanWithoutIt) {
    monitor.report_only = true;
    machine.add_process(15, "slack.exe");
    EXPECT_EQ(scan().size(), 1u);
    auto saved = machine.processes;
    machine.processes.clear();
    EXPECT_TRUE(scan().empty());
    machine.processes = saved;
    EXPECT_EQ(scan(), closed({{"slack.exe", false}}));
}

TEST_F(ProcessScan, LooksUpAtMostTwentyFiveProcessesAScanEarliestFirst) {
    for (std::uint32_t pid = 100; pid < 130; ++pid)
        machine.add_process(pid, "helper" + std::to_string(pid) + ".exe");
    machine.process(127).version["OriginalFilename"] = "AnyDesk.exe";
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(machine.image_path_calls, 25);
    EXPECT_EQ(monitor.process_cache.size(), 25u);
    EXPECT_EQ(scan(), closed({{"helper127.exe", true}}));
    EXPECT_EQ(machine.image_path_calls, 30);
}

TEST_F(ProcessScan, ASteadyListCostsNoLookups) {
    for (std::uint32_t pid = 100; pid < 110; ++pid)
        machine.add_process(pid, "app.exe").unopenable = true;
    (void)scan();
    const int after_first = machine.image_path_calls;
    (void)scan();
    (void)scan();
    EXPECT_EQ(machine.image_path_calls, after_first);
}

TEST_F(ProcessScan, KeepsWhatItKnowsWhenTheListChangesOrder) {
    monitor.report_only = true;
    for (std::uint32_t pid = 100; pid < 110; ++pid)
        machine.add_process(pid, "app" + std::to_string(pid) + ".exe");
    machine.process(105).version["OriginalFilename"] = "Zoom.exe";
    EXPECT_EQ(scan(), closed({{"app105.exe", false}}));
    std::reverse(machine.processes.begin(), machine.processes.end());
    machine.processes.erase(machine.processes.begin() + 2);
    FakeProcess fresh;
    fresh.pid = 200;
    fresh.exe_name = "new.exe";
    fresh.image_path = "C:\\Apps\\new.exe";
    machine.processes.insert(machine.processes.begin() + 4, fresh);
    const int lookups = machine.image_path_calls;
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(machine.image_path_calls, lookups + 1);
    EXPECT_EQ(monitor.process_cache.size(), 10u);
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(machine.image_path_calls, lookups + 1);
}

TEST_F(ProcessScan, LooksUpAgainWhenTheNameUnderAnIdChanges) {
    machine.add_process(16, "setup.exe");
    (void)scan();
    machine.process(16).exe_name = "notes.exe";
    machine.process(16).image_path = "C:\\Apps\\notes.exe";
    machine.process(16).version["OriginalFilename"] = "Telegram.exe";
    EXPECT_EQ(scan(), closed({{"notes.exe", true}}));
}

TEST_F(ProcessScan, ASnapshotFailureLosesTheMeasureAndKeepsTheMemory) {
    machine.add_process(17, "setup.exe");
    (void)scan();
    const auto cache = monitor.process_cache;
    machine.snapshot_error =
        CallError{"CreateToolhelp32Snapshot", "Access is denied. (0x80070005)"};
    const std::string failure = "CreateToolhelp32Snapshot failed: Access is denied. (0x80070005)";
    EXPECT_EQ(scan(),
              (std::vector<IntegrityEvent>{event::MeasureLost{Measure::ProcessMonitor, failure}}));
    EXPECT_EQ(monitor.process_cache, cache);
    EXPECT_EQ(report.measures.at(Measure::ProcessMonitor), Outcome::failed(failure));
}

TEST(Applications, ListsDisplayNamesSortedWithoutDuplicates) {
    FakeMachine machine;
    machine.add_process(1, "Zoom.exe");
    machine.add_process(2, "zoom.EXE");
    machine.add_process(3, "explorer.exe");
    machine.add_process(4, "Discord.exe").version["FileDescription"] = "discord";
    machine.add_process(5, "Discord.exe").version["FileDescription"] = "Discord";
    machine.add_process(6, "notes.exe").version["OriginalFilename"] = "slack.exe";
    machine.add_process(7, "AnyDesk.exe").version["FileDescription"] = "  ";
    machine.add_process(FakeMachine::OWN_PID, "chrome.exe");
    EXPECT_EQ(applications(machine, disallowed_names()),
              (std::vector<std::string>{"discord", "Zoom"}));
}

TEST(Applications, IsEmptyWhenTheSnapshotFails) {
    FakeMachine machine;
    machine.add_process(1, "Zoom.exe");
    machine.snapshot_error = CallError{"CreateToolhelp32Snapshot", "0x80004005"};
    EXPECT_TRUE(applications(machine, disallowed_names()).empty());
}

} // namespace
} // namespace orlu::lockdown_windows
