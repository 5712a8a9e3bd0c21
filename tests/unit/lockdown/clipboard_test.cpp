/*
 * Checks how clear_clipboard opens, empties and closes the clipboard, and what it does when one of
 * these calls fails. Three tests script a gmock machine, where a call too many or too few fails
 * the test; the last looks at the state of a fake machine instead. ManualClock is constructed
 * before the call and counts the pauses between tries.
 */
#include "fakes/fake_machine.hpp"
#include "fakes/log_capture.hpp"
#include "fakes/manual_clock.hpp"
#include "orlu/lockdown_windows/clipboard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

using ::testing::InSequence;
using ::testing::Return;

// The order and number of clipboard calls is the behaviour here.
class ClipboardMachine : public ClipboardCalls {
public:
    MOCK_METHOD(CallResult<void>, open_clipboard, (), (override));
    MOCK_METHOD(CallResult<void>, empty_clipboard, (), (override));
    MOCK_METHOD(CallResult<void>, close_clipboard, (), (override));
};

// A default CallResult<void> is the success value.
CallResult<void> ok() {
    return {};
}
// The two parts end up in one text, such as "EmptyClipboard failed: Access is denied.
// (0x80070005)".
CallResult<void> fail(const char* function, const char* system_error) {
    return CallError{function, system_error};
}

TEST(ClearClipboard, OpensAtTheThirdTryAfterTwoPauses) {
    testing::ManualClock clock;
    ClipboardMachine machine;
    {
        // Ties the expectations of this block to their written order; emptying before the third
        // open would fail.
        InSequence order;
        EXPECT_CALL(machine, open_clipboard())
            .WillOnce(Return(fail("OpenClipboard", "Access is denied. (0x80070005)")))
            .WillOnce(Return(fail("OpenClipboard", "Access is denied. (0x80070005)")))
            .WillOnce(Return(ok()));
        EXPECT_CALL(machine, empty_clipboard()).WillOnce(Return(ok()));
        EXPECT_CALL(machine, close_clipboard()).WillOnce(Return(ok()));
    }
    const auto before = clock.monotonic_now();
    EXPECT_TRUE(clear_clipboard(machine));
    EXPECT_EQ(clock.sleeps(), 2);
    // Two pauses add up to 40 ms, so they average 20 ms each.
    EXPECT_EQ(clock.monotonic_now() - before, std::chrono::milliseconds(40));
}

TEST(ClearClipboard, GivesUpAfterFiveTriesWithoutEmptyingOrClosing) {
    testing::ManualClock clock;
    ClipboardMachine machine;
    EXPECT_CALL(machine, open_clipboard())
        .Times(5)
        .WillRepeatedly(Return(fail("OpenClipboard", "Access is denied. (0x80070005)")));
    // A clipboard that could not be opened must not be emptied or closed, so both calls are
    // forbidden outright.
    EXPECT_CALL(machine, empty_clipboard()).Times(0);
    EXPECT_CALL(machine, close_clipboard()).Times(0);
    const auto result = clear_clipboard(machine);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "OpenClipboard failed 5 times: Access is denied. (0x80070005)");
    // Pauses fall between tries, so five tries make four; none follows the last.
    EXPECT_EQ(clock.sleeps(), 4);
}

TEST(ClearClipboard, ClosesAfterAFailedEmptyAndWarnsWhenClosingFails) {
    testing::ManualClock clock;
    testing::LogCapture log;
    ClipboardMachine machine;
    {
        InSequence order;
        EXPECT_CALL(machine, open_clipboard()).WillOnce(Return(ok()));
        EXPECT_CALL(machine, empty_clipboard())
            .WillOnce(Return(fail("EmptyClipboard", "Access is denied. (0x80070005)")));
        EXPECT_CALL(machine, close_clipboard())
            .WillOnce(Return(
                fail("CloseClipboard", "Thread does not have a clipboard open. (0x8007058A)")));
    }
    const auto result = clear_clipboard(machine);
    // The failed emptying decides the result; the failed closing only reaches the log, so it can't
    // hide the first error.
    EXPECT_EQ(result.error().text, "EmptyClipboard failed: Access is denied. (0x80070005)");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "WARN  orlu_lockdown_windows::win32::clipboard] could not close the clipboard: "
                  "Thread does not have a clipboard open. (0x8007058A)\n"});
    // The open succeeded at once, and a failed emptying isn't tried again.
    EXPECT_EQ(clock.sleeps(), 0);
}

TEST(ClearClipboard, EmptiesTheFakeClipboard) {
    testing::ManualClock clock;
    testing::FakeMachine machine;
    EXPECT_TRUE(clear_clipboard(machine));
    EXPECT_FALSE(machine.clipboard_has_data);
}

} // namespace
} // namespace orlu::lockdown_windows
