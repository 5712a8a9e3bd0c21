#include "fakes/fake_machine.hpp"
#include "orlu/base/win32/utf16.hpp"
#include "orlu/lockdown_windows/keyboard.hpp"
#include "orlu/lockdown_windows/lockdown.hpp"
#include "orlu/lockdown_windows/processes.hpp"

#include <array>
#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace orlu;
using namespace orlu::lockdown_windows;
using orlu::base::win32::utf16_from_utf8;
using orlu::base::win32::utf8_from_utf16;
using orlu::testing::FakeMachine;

constexpr std::uint32_t ALT = LLKHF_ALTDOWN_FLAG;

// A typing mix: letters, Alt+Tab, the Windows key, Ctrl+Esc, injected keys.
constexpr std::array<KeyEvent, 8> KEYS = {{{0x41, 0, false},
                                           {0x09, ALT, false},
                                           {0x5B, 0, false},
                                           {0x1B, 0, true},
                                           {0x20, 0, false},
                                           {0x73, ALT, false},
                                           {0x42, LLKHF_INJECTED_FLAG, false},
                                           {0xAD, 0, false}}};

void KeyboardDecisionPerEvent(benchmark::State& state) {
    KeyboardStats stats;
    std::size_t i = 0;
    for (auto _ : state) {
        const bool swallowed = keyboard_hook_event(stats, KEYS[i++ & 7]);
        benchmark::DoNotOptimize(swallowed);
    }
}
BENCHMARK(KeyboardDecisionPerEvent);

// The table alone, without the counters' atomic additions.
void KeyboardTableOnly(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const KeyEvent& event = KEYS[i++ & 7];
        const bool swallowed =
            swallows_key(event.vk_code, event.ctrl_down, (event.flags & LLKHF_ALTDOWN_FLAG) != 0);
        benchmark::DoNotOptimize(swallowed);
    }
}
BENCHMARK(KeyboardTableOnly);

// The fake machine whose snapshot is built the way the real one is: from the UTF-16 names the
// system hands over, converted entry by entry.
class SnapshotMachine : public FakeMachine {
public:
    CallResult<std::vector<SnapshotEntry>> process_snapshot() override {
        if (m_wide.size() != processes.size()) {
            m_wide.clear();
            for (const auto& process : processes)
                m_wide.emplace_back(utf16_from_utf8(process.exe_name), process.pid);
        }
        std::vector<SnapshotEntry> entries;
        for (const auto& [name, pid] : m_wide)
            entries.push_back(SnapshotEntry{utf8_from_utf16(name), pid});
        return entries;
    }

private:
    std::vector<std::pair<std::u16string, std::uint32_t>> m_wide;
};

// 300 processes as a desktop lists them: mostly ordinary programs, a few with long names.
void fill_processes(FakeMachine& machine) {
    for (std::uint32_t pid = 1000; pid < 1300; ++pid) {
        auto& process =
            machine.add_process(pid, pid % 7 == 0 ? "Microsoft.Windows.ShellExperienceHost" +
                                                        std::to_string(pid) + ".exe"
                                                  : "svc" + std::to_string(pid) + ".exe");
        process.version["OriginalFilename"] = process.exe_name;
    }
}

// Over the machine whose snapshot converts UTF-16 names as the real one does, and over the plain
// fake whose snapshot only copies its names (the walk is then nearly free, the harder comparison).
template <typename MachineType>
void ScanSteadyListWarmCache(benchmark::State& state) {
    MachineType machine;
    fill_processes(machine);
    ProcessMonitor monitor;
    LockdownReport report = fresh_report();
    std::vector<IntegrityEvent> events;
    for (int warm = 0; warm < 20; ++warm)
        scan_processes(machine, monitor, report, events);
    const int lookups = machine.image_path_calls;
    for (auto _ : state) {
        events.clear();
        scan_processes(machine, monitor, report, events);
        benchmark::DoNotOptimize(events.data());
    }
    if (machine.image_path_calls != lookups)
        state.SkipWithError("a steady list made lookups");
}
BENCHMARK(ScanSteadyListWarmCache<SnapshotMachine>);
BENCHMARK(ScanSteadyListWarmCache<FakeMachine>);

template <typename MachineType>
void BareSnapshotWalk(benchmark::State& state) {
    MachineType machine;
    fill_processes(machine);
    for (auto _ : state) {
        auto snapshot = machine.process_snapshot();
        std::uint64_t sum = 0;
        for (const auto& entry : *snapshot)
            sum += entry.pid + entry.exe_name.size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BareSnapshotWalk<SnapshotMachine>);
BENCHMARK(BareSnapshotWalk<FakeMachine>);

void WholeTick(benchmark::State& state) {
    SnapshotMachine machine;
    const WindowId exam = machine.add_exam_window();
    fill_processes(machine);
    machine.monitors = std::vector<Rect>{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    machine.display_paths = 2;
    for (std::uint32_t pid = 1000; pid < 1010; ++pid)
        machine.send_to_bottom(machine.add_app_window(pid, "", Rect{100, 100, 500, 500}));
    WindowsLockdown lockdown(machine, ReportOnly::No);
    (void)lockdown.apply(Win32Window{exam});
    for (int warm = 0; warm < 20; ++warm)
        (void)lockdown.tick();
    for (auto _ : state) {
        auto events = lockdown.tick();
        benchmark::DoNotOptimize(events.data());
    }
}
BENCHMARK(WholeTick);

} // namespace
