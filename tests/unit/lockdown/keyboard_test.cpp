/*
 * Feeds made-up key events to keyboard_hook_event and checks which are swallowed and what
 * KeyboardStats records. The table runs each event against fresh stats, so the counters show that
 * one event alone; the later tests send a sequence and an injected key. The decision is a plain
 * call on the stats and the event, so the tests install no hook.
 */
#include "orlu/lockdown_windows/keyboard.hpp"

#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

constexpr std::uint32_t ALT = LLKHF_ALTDOWN_FLAG;
constexpr std::uint32_t INJECTED = LLKHF_INJECTED_FLAG;

// The event holds the virtual-key code, the hook flags and whether Ctrl is down; Alt comes in the
// flags, Ctrl separately.
struct KeyCase {
    const char* what;
    KeyEvent event;
    bool swallowed;
};

class KeyboardHookDecision : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardHookDecision, SwallowsOnlyTheSystemShortcuts) {
    KeyboardStats stats;
    EXPECT_EQ(keyboard_hook_event(stats, GetParam().event), GetParam().swallowed)
        << GetParam().what;
    // Passed keys count as seen too; only a swallowed one sets the last key, which otherwise stays
    // 0.
    EXPECT_EQ(stats.keys_seen.load(), 1u);
    EXPECT_EQ(stats.keys_swallowed.load(), GetParam().swallowed ? 1u : 0u);
    EXPECT_EQ(stats.last_swallowed_key.load(),
              GetParam().swallowed ? GetParam().event.vk_code : 0u);
}

// 0xAC is swallowed and 0xAD, the next code, passes, which pins the end of the browser keys. Tab
// needs Alt, Esc takes Alt or Ctrl, and the Windows keys need neither.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardHookDecision,
    ::testing::Values(
        KeyCase{"left Windows key", {0x5B, 0, false}, true},
        KeyCase{"right Windows key with Ctrl", {0x5C, 0, true}, true},
        KeyCase{"Print Screen with Alt", {0x2C, ALT, false}, true},
        KeyCase{"browser back", {0xA6, 0, false}, true},
        KeyCase{"browser home", {0xAC, 0, false}, true},
        KeyCase{"launch mail", {0xB4, 0, false}, true},
        KeyCase{"launch app 2", {0xB7, 0, false}, true},
        KeyCase{"volume mute passes", {0xAD, 0, false}, false},
        KeyCase{"Ctrl+Esc (and Ctrl+Shift+Esc)", {0x1B, 0, true}, true},
        KeyCase{"Alt+Esc", {0x1B, ALT, false}, true}, KeyCase{"Esc alone", {0x1B, 0, false}, false},
        KeyCase{"Alt+Tab's Tab", {0x09, ALT, false}, true},
        KeyCase{"Tab alone", {0x09, 0, false}, false}, KeyCase{"Ctrl+Tab", {0x09, 0, true}, false},
        KeyCase{"Alt+F4", {0x73, ALT, false}, true}, KeyCase{"F4 alone", {0x73, 0, false}, false},
        KeyCase{"Alt+Space", {0x20, ALT, false}, true},
        KeyCase{"Space alone", {0x20, 0, false}, false},
        KeyCase{"the Applications key", {0x5D, 0, false}, false},
        KeyCase{"a letter with Alt", {0x41, ALT, true}, false}));

TEST(KeyboardHookEvents, AltTabSwallowsTheTabDownAndUpAndPassesAlt) {
    KeyboardStats stats;
    const bool alt_down = keyboard_hook_event(stats, {0xA4, ALT, false});
    const bool tab_down = keyboard_hook_event(stats, {0x09, ALT, false});
    // The release carries the same values as the press, Alt still being held, so the same rule
    // swallows it.
    const bool tab_up = keyboard_hook_event(stats, {0x09, ALT, false});
    const bool alt_up = keyboard_hook_event(stats, {0xA4, 0, false});
    EXPECT_FALSE(alt_down);
    EXPECT_TRUE(tab_down);
    EXPECT_TRUE(tab_up);
    EXPECT_FALSE(alt_up);
    EXPECT_EQ(stats.keys_seen.load(), 4u);
    EXPECT_EQ(stats.keys_swallowed.load(), 2u);
    // The Alt release that follows passes, so it doesn't overwrite Tab here.
    EXPECT_EQ(stats.last_swallowed_key.load(), 0x09u);
}

TEST(KeyboardHookEvents, AnInjectedKeyThatPassesStillSetsTheFlag) {
    KeyboardStats stats;
    // The flag and the decision are independent: a plain letter passes although it is marked as
    // injected.
    EXPECT_FALSE(keyboard_hook_event(stats, {0x41, INJECTED, false}));
    EXPECT_TRUE(stats.injected_input_seen.load());
    EXPECT_EQ(stats.keys_swallowed.load(), 0u);
}

} // namespace
} // namespace orlu::lockdown_windows
