#include "gtk_keys.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace framework::gtk {
namespace {

struct KeyCase {
    unsigned keyval;
    std::uint32_t virtual_key;
};

class VirtualKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeys, MapTheKeyValueToItsWindowsCode) {
    EXPECT_EQ(virtual_key_for(GetParam().keyval), GetParam().virtual_key);
}

INSTANTIATE_TEST_SUITE_P(
    TheKeysTheShellHandles, VirtualKeys,
    testing::Values(KeyCase{GDK_KEY_F5, 0x74}, KeyCase{GDK_KEY_r, 0x52}, KeyCase{GDK_KEY_R, 0x52},
                    KeyCase{GDK_KEY_0, 0x30}, KeyCase{GDK_KEY_parenright, 0x30},
                    KeyCase{GDK_KEY_KP_0, 0x60}, KeyCase{GDK_KEY_KP_Add, 0x6B},
                    KeyCase{GDK_KEY_KP_Subtract, 0x6D}, KeyCase{GDK_KEY_plus, 0xBB},
                    KeyCase{GDK_KEY_equal, 0xBB}, KeyCase{GDK_KEY_minus, 0xBD},
                    KeyCase{GDK_KEY_underscore, 0xBD}, KeyCase{GDK_KEY_q, 0x51},
                    KeyCase{GDK_KEY_F10, 0x79}, KeyCase{GDK_KEY_Escape, 0x1B},
                    KeyCase{GDK_KEY_semicolon, 0xBA}, KeyCase{GDK_KEY_slash, 0xBF},
                    KeyCase{GDK_KEY_grave, 0xC0}, KeyCase{GDK_KEY_bracketleft, 0xDB},
                    KeyCase{GDK_KEY_backslash, 0xDC}, KeyCase{GDK_KEY_bracketright, 0xDD},
                    KeyCase{GDK_KEY_apostrophe, 0xDE}, KeyCase{GDK_KEY_comma, 0xBC},
                    KeyCase{GDK_KEY_period, 0xBE}, KeyCase{GDK_KEY_Control_L, 0x11}));

TEST(VirtualKey, IsZeroForAKeyWithoutAWindowsCode) {
    EXPECT_EQ(virtual_key_for(GDK_KEY_dead_acute), 0u);
}

TEST(SystemKey, IsAnyKeyWithAltAndF10Alone) {
    EXPECT_TRUE(is_system_key(GDK_KEY_F5, true));
    EXPECT_TRUE(is_system_key(GDK_KEY_F10, false));
    EXPECT_FALSE(is_system_key(GDK_KEY_F5, false));
}

TEST(KeyRepeatTracker, CountsASecondPressWithoutReleaseAsARepeat) {
    KeyRepeatTracker keys;
    EXPECT_FALSE(keys.press(71));
    EXPECT_TRUE(keys.press(71));
    EXPECT_TRUE(keys.press(71));
    keys.release(71);
    EXPECT_FALSE(keys.press(71));
}

TEST(KeyRepeatTracker, ForgetsHeldKeysWhenCleared) {
    KeyRepeatTracker keys;
    EXPECT_FALSE(keys.press(27));
    keys.clear();
    EXPECT_FALSE(keys.press(27));
}

} // namespace
} // namespace framework::gtk
