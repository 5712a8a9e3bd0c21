#pragma once
// A Windows lockdown on a fake machine with one exam window on one monitor.

#include "fakes/fake_machine.hpp"
#include "fakes/log_capture.hpp"
#include "fakes/manual_clock.hpp"
#include "orlu/lockdown_windows/lockdown.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace orlu {

// Readable failure messages.
inline void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << debug_form(outcome);
}
inline void PrintTo(const IntegrityEvent& event, std::ostream* out) {
    *out << variant_name(event);
}

} // namespace orlu

namespace orlu::lockdown_windows {

class LockdownTest : public ::testing::Test {
protected:
    LockdownReport apply() { return lockdown->apply(Win32Window{exam}); }

    // Runs `count` ticks and returns every event they gave, in order.
    std::vector<IntegrityEvent> ticks(int count) {
        std::vector<IntegrityEvent> all;
        for (int i = 0; i < count; ++i)
            for (auto& event : lockdown->tick())
                all.push_back(std::move(event));
        return all;
    }

    Outcome outcome(Measure measure) const { return lockdown->report().measures.at(measure); }

    testing::ManualClock clock;
    testing::LogCapture log{"trace"};
    testing::FakeMachine machine;
    WindowId exam = machine.add_exam_window();
    std::unique_ptr<WindowsLockdown> lockdown =
        std::make_unique<WindowsLockdown>(machine, ReportOnly::No);
};

inline std::vector<IntegrityEvent> events(std::initializer_list<IntegrityEvent> list) {
    return std::vector<IntegrityEvent>(list);
}

} // namespace orlu::lockdown_windows
