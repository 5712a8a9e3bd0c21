/*
 * Checks how BIOS strings, session metrics and a UTF-16 buffer become lockdown signals. The
 * functions that take plain values are fed them directly, while those that read a machine get a
 * FakeMachine whose fields change between calls, so a result kept from an earlier call would fail.
 * The virtual machine answer has three states: true, false and nothing.
 */
#include "fakes/fake_machine.hpp"
#include "orlu/lockdown_windows/signals.hpp"

#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

struct BiosCase {
    std::vector<std::string> values;
    // Empty stands for "unknown" and is expected when there are no values at all; values that
    // match no word give false.
    std::optional<bool> virtual_machine;
};

class VirtualMachineTest : public ::testing::TestWithParam<BiosCase> {};

TEST_P(VirtualMachineTest, MatchesTheWordsAsSubstringsOfTheLowerCasedValues) {
    EXPECT_EQ(virtual_machine_from(GetParam().values), GetParam().virtual_machine);
}

INSTANTIATE_TEST_SUITE_P(
    BiosValues, VirtualMachineTest,
    ::testing::Values(BiosCase{{"VMware, Inc."}, true}, BiosCase{{"innotek GmbH"}, true},
                      BiosCase{{"QEMU"}, true},
                      BiosCase{{"Microsoft Corporation", "Virtual Machine"}, true},
                      BiosCase{{"Dell Inc.", "Precision 5570", "Dell Inc."}, false},
                      BiosCase{{"Maxenergy Boards"}, true}, // "xen" inside a longer word
                      BiosCase{{"Amazon EC2"}, true}, BiosCase{{"Google Compute Engine"}, true},
                      BiosCase{{}, std::nullopt}));

TEST(VirtualMachine, ReadsTheMachinesBiosValues) {
    testing::FakeMachine machine;
    machine.bios = {"LENOVO", "20XW"};
    EXPECT_EQ(virtual_machine(machine), false);
    machine.bios = {"LENOVO", "KVM"};
    EXPECT_EQ(virtual_machine(machine), true);
    machine.bios.clear();
    EXPECT_EQ(virtual_machine(machine), std::nullopt);
}

TEST(RemoteSession, IsTrueForEitherMetric) {
    testing::FakeMachine machine;
    EXPECT_FALSE(remote_session(machine));
    machine.remote_control_metric = 1;
    EXPECT_TRUE(remote_session(machine));
    machine.remote_control_metric = 0;
    machine.remote_session_metric = 1;
    EXPECT_TRUE(remote_session(machine));
}

TEST(BiosValueFromBuffer, TakesTheReturnedSizeLessTheTerminatingNul) {
    std::u16string buffer(256, u'\0');
    buffer.replace(0, 6, u"VMware");
    // 14 bytes are 7 UTF-16 units, and without the NUL 6 remain. Sizes 1 and 0 leave nothing
    // before a NUL, and 600 bytes would be 300 units, so the result must stop at the buffer's 256.
    EXPECT_EQ(bios_value_from_buffer(buffer, 14), "VMware");
    EXPECT_EQ(bios_value_from_buffer(buffer, 1), "");
    EXPECT_EQ(bios_value_from_buffer(buffer, 0), "");
    EXPECT_EQ(bios_value_from_buffer(std::u16string(256, u'a'), 600), std::string(256, 'a'));
}

} // namespace
} // namespace orlu::lockdown_windows
