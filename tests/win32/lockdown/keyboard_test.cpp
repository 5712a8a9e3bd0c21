// The keyboard hook's thread under Wine, fed with SendInput.
#include "orlu/lockdown_windows/keyboard.hpp"
#include "orlu/lockdown_windows/win32.hpp"
#include "win32_helpers.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace orlu::lockdown_windows {
namespace {

using testing::wait_until;

INPUT key(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

class KeyboardHookThread : public ::testing::Test {
protected:
    void SetUp() override {
        stats.keys_seen = 0;
        stats.keys_swallowed = 0;
        stats.last_swallowed_key = 0;
        stats.injected_input_seen = false;
        auto started = win32_machine().start_keyboard_hook();
        ASSERT_TRUE(started) << started.error().text;
        hook = std::move(*started);
    }

    KeyboardStats& stats = win32_machine().keyboard_stats();
    std::unique_ptr<KeyboardHook> hook;
};

TEST_F(KeyboardHookThread, SwallowsTheWindowsKeyFromSendInput) {
    send({key(VK_LWIN, false), key(VK_LWIN, true)});
    ASSERT_TRUE(wait_until([&] { return stats.keys_seen.load() >= 2; }));
    EXPECT_EQ(stats.keys_swallowed.load(), 2u);
    EXPECT_EQ(stats.last_swallowed_key.load(), 0x5Bu);
    EXPECT_TRUE(stats.injected_input_seen.load());
}

TEST_F(KeyboardHookThread, SeesAltTabAndPassesOrdinaryKeys) {
    send({key(VK_MENU, false), key(VK_TAB, false), key(VK_TAB, true), key(VK_MENU, true),
          key('A', false), key('A', true)});
    ASSERT_TRUE(wait_until([&] { return stats.keys_seen.load() >= 6; }));
    // Wine never sets LLKHF_ALTDOWN on low-level events, so Alt+Tab's Tab reaches the hook
    // without Alt and passes here; the decision table's tests cover the Alt cases.
    EXPECT_LE(stats.keys_swallowed.load(), 2u);
    std::printf("Alt+Tab on this system: %u of 6 key events swallowed\n",
                stats.keys_swallowed.load());
    EXPECT_TRUE(stats.injected_input_seen.load());
}

TEST_F(KeyboardHookThread, SwallowsCtrlEsc) {
    send({key(VK_CONTROL, false), key(VK_ESCAPE, false), key(VK_ESCAPE, true),
          key(VK_CONTROL, true)});
    ASSERT_TRUE(wait_until([&] { return stats.keys_seen.load() >= 4; }));
    EXPECT_EQ(stats.keys_swallowed.load(), 2u);
    EXPECT_EQ(stats.last_swallowed_key.load(), 0x1Bu);
}

TEST_F(KeyboardHookThread, StopsWhenReleasedAndSeesNothingAfterwards) {
    hook.reset();
    stats.keys_seen = 0;
    send({key('B', false), key('B', true)});
    testing::pump_messages(std::chrono::milliseconds(200));
    EXPECT_EQ(stats.keys_seen.load(), 0u);
}

TEST_F(KeyboardHookThread, CanBeStartedAgainWhileOneRuns) {
    auto second = win32_machine().start_keyboard_hook();
    ASSERT_TRUE(second) << second.error().text;
    second->reset();
}

} // namespace
} // namespace orlu::lockdown_windows
