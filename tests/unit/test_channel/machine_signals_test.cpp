// The end-to-end build's machine-signals override: it names one of two signals exactly, changes
// only that answer, and leaves the lockdown to the real platform.

#include "machine_signals.hpp"

#include <gtest/gtest.h>

using namespace orlu;
using namespace orlu::test_channel;

namespace {

// Plays the real platform: the test sets its two answers directly, and lockdowns counts how often
// a lockdown was asked for. None is built, since only the call itself is checked.
class RecordingPlatform final : public app::LockdownPlatform {
public:
    std::optional<bool> vm = false;
    bool remote = false;
    int lockdowns = 0;
    std::optional<bool> virtual_machine() override { return vm; }
    bool remote_session() override { return remote; }
    std::unique_ptr<Lockdown> make_lockdown(bool) override {
        ++lockdowns;
        return nullptr;
    }
};

} // namespace

TEST(MachineSignalsOverride, NamesOneOfTwoSignalsExactly) {
    EXPECT_EQ(*parse_machine_signals(std::nullopt), MachineSignals::Real);
    EXPECT_EQ(*parse_machine_signals(""), MachineSignals::Real);
    EXPECT_EQ(*parse_machine_signals("virtual-machine"), MachineSignals::VirtualMachine);
    EXPECT_EQ(*parse_machine_signals("remote-session"), MachineSignals::RemoteSession);
    // Near misses: a short form, other capitals, a leading space. The names are matched as they
    // stand, without trimming or folding case, and the error repeats the text it was given.
    for (const char* wrong : {"vm", "Virtual-Machine", "remote", " remote-session"}) {
        auto parsed = parse_machine_signals(wrong);
        ASSERT_FALSE(parsed) << wrong;
        EXPECT_EQ(parsed.error().text, std::string("ORLU_TEST_MACHINE_SIGNALS is neither "
                                                   "virtual-machine nor remote-session: ") +
                                           wrong);
    }
}

TEST(MachineSignalsOverride, ChangesOnlyTheNamedSignal) {
    RecordingPlatform real;
    real.vm = std::nullopt; // Wine: the firmware says nothing
    // The unknown answer becomes true, while the remote session still comes from the real
    // platform. The next override does the reverse and leaves the unknown answer unknown.
    OverriddenSignals vm(real, MachineSignals::VirtualMachine);
    EXPECT_EQ(vm.virtual_machine(), std::optional<bool>(true));
    EXPECT_FALSE(vm.remote_session());

    OverriddenSignals remote(real, MachineSignals::RemoteSession);
    EXPECT_EQ(remote.virtual_machine(), std::nullopt);
    EXPECT_TRUE(remote.remote_session());

    OverriddenSignals none(real, MachineSignals::Real);
    // Changed after the wrapper was built: it must ask the real platform at the time of the call,
    // not keep an earlier answer.
    real.remote = true;
    EXPECT_TRUE(none.remote_session());
    (void)none.make_lockdown(false);
    EXPECT_EQ(real.lockdowns, 1);
}
