// Key presses of a GTK window in the terms the web-engine interface reports them: Windows
// virtual-key codes, the system-key kind and the auto-repeat flag.
#pragma once

#include <cstdint>
#include <set>

namespace framework::gtk {

// The Windows virtual-key code of a GDK key value, or 0 when the key has none. Characters that
// share a key are one code: "=" and "+" are VK_OEM_PLUS, "-" and "_" VK_OEM_MINUS, ")" is "0".
[[nodiscard]] std::uint32_t virtual_key_for(unsigned keyval);

// Windows calls a key "system" when Alt is held and for F10 alone.
[[nodiscard]] bool is_system_key(unsigned keyval, bool alt_down);

// X11 repeats a held key as presses without releases, and GDK 3 has no repeat flag: a press of a
// key that is still held is a repeat.
class KeyRepeatTracker {
public:
    // True when the key was already down (an auto-repeat).
    bool press(std::uint16_t hardware_keycode);
    void release(std::uint16_t hardware_keycode);
    // A window that loses focus never sees the releases of the keys held at that moment.
    void clear() { m_held.clear(); }

private:
    std::set<std::uint16_t> m_held;
};

} // namespace framework::gtk
