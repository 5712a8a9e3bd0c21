/*
 * Translates GDK key values to Windows virtual key codes and remembers which keys are held down.
 * dispatch_key asks the tracker about repeats first, then looks up the code and whether the key
 * counts as a system key.
 */
#include "gtk_keys.hpp"

#include <gdk/gdkkeysyms.h>

namespace framework::gtk {

namespace {

struct KeyCode {
    unsigned keyval;
    std::uint32_t virtual_key;
};

// Several key values may share one code, since a virtual key names a key and not the character
// typed: semicolon and colon both give 0xBA. None of the entries falls in the ranges that
// virtual_key_for handles by arithmetic.
constexpr KeyCode named_keys[] = {
    {GDK_KEY_BackSpace, 0x08},
    {GDK_KEY_Tab, 0x09},
    {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Return, 0x0D},
    {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Shift_L, 0x10},
    {GDK_KEY_Shift_R, 0x10},
    {GDK_KEY_Control_L, 0x11},
    {GDK_KEY_Control_R, 0x11},
    {GDK_KEY_Alt_L, 0x12},
    {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Caps_Lock, 0x14},
    {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_space, 0x20},
    {GDK_KEY_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22},
    {GDK_KEY_End, 0x23},
    {GDK_KEY_Home, 0x24},
    {GDK_KEY_Left, 0x25},
    {GDK_KEY_Up, 0x26},
    {GDK_KEY_Right, 0x27},
    {GDK_KEY_Down, 0x28},
    {GDK_KEY_Print, 0x2C},
    {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},
    {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},
    {GDK_KEY_KP_Separator, 0x6C},
    {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},
    {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91},
    // The OEM keys, named by their US layout characters, unshifted and shifted.
    {GDK_KEY_semicolon, 0xBA},
    {GDK_KEY_colon, 0xBA},
    {GDK_KEY_equal, 0xBB},
    {GDK_KEY_plus, 0xBB},
    {GDK_KEY_comma, 0xBC},
    {GDK_KEY_less, 0xBC},
    {GDK_KEY_minus, 0xBD},
    {GDK_KEY_underscore, 0xBD},
    {GDK_KEY_period, 0xBE},
    {GDK_KEY_greater, 0xBE},
    {GDK_KEY_slash, 0xBF},
    {GDK_KEY_question, 0xBF},
    {GDK_KEY_grave, 0xC0},
    {GDK_KEY_asciitilde, 0xC0},
    {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_braceleft, 0xDB},
    {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bar, 0xDC},
    {GDK_KEY_bracketright, 0xDD},
    {GDK_KEY_braceright, 0xDD},
    {GDK_KEY_apostrophe, 0xDE},
    {GDK_KEY_quotedbl, 0xDE},
    // Shifted digits stay on their digit's key.
    {GDK_KEY_parenright, 0x30},
    {GDK_KEY_exclam, 0x31},
    {GDK_KEY_at, 0x32},
    {GDK_KEY_numbersign, 0x33},
    {GDK_KEY_dollar, 0x34},
    {GDK_KEY_percent, 0x35},
    {GDK_KEY_asciicircum, 0x36},
    {GDK_KEY_ampersand, 0x37},
    {GDK_KEY_asterisk, 0x38},
    {GDK_KEY_parenleft, 0x39},
};

} // namespace

// Upper and lower case give the same code: both c and C are two past the start of their range, so
// 0x41 + 2 = 0x43.
std::uint32_t virtual_key_for(unsigned keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) {
        return 0x41 + (keyval - GDK_KEY_a);
    }
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) {
        return 0x41 + (keyval - GDK_KEY_A);
    }
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) {
        return 0x30 + (keyval - GDK_KEY_0);
    }
    // Keypad digits have their own codes, apart from the main row: keypad 7 gives 0x67, while the
    // 7 above the letters gives 0x37.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
        return 0x60 + (keyval - GDK_KEY_KP_0);
    }
    // F5 is four past F1, so it gives 0x74.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) {
        return 0x70 + (keyval - GDK_KEY_F1);
    }
    for (const auto& key : named_keys) {
        if (key.keyval == keyval) {
            return key.virtual_key;
        }
    }
    // Zero means that no code is known; dispatch_key then reports nothing.
    return 0;
}

// Follows the Windows rule that Alt combinations, and F10 even on its own, arrive as system key
// messages.
bool is_system_key(unsigned keyval, bool alt_down) {
    return alt_down || keyval == GDK_KEY_F10;
}

// The insert fails when the code is already held, so the first press gives false and further ones
// give true until release. Tracking the hardware code matters: letting go of Shift changes the key
// value between press and release, but not this code.
bool KeyRepeatTracker::press(std::uint16_t hardware_keycode) {
    return !m_held.insert(hardware_keycode).second;
}

// Releasing a key that was not recorded, such as one pressed before the window had focus, does
// nothing.
void KeyRepeatTracker::release(std::uint16_t hardware_keycode) {
    m_held.erase(hardware_keycode);
}

} // namespace framework::gtk
