// Global shortcuts as hot keys of one window, with their releases.
#pragma once

#include "framework/shortcut.hpp"
#include "orlu/base/result.hpp"

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace framework::win32 {

// The virtual-key code of a key; none for keys without one.
[[nodiscard]] std::optional<UINT> virtual_key_for(Key key) noexcept;

// RegisterHotKey's modifiers for a shortcut's (with MOD_NOREPEAT); none when a modifier has no
// hot-key counterpart.
[[nodiscard]] std::optional<UINT> hot_key_modifiers(std::uint32_t mods) noexcept;

class HotKeys {
public:
    explicit HotKeys(HWND window) noexcept : m_window(window) {}
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;
    ~HotKeys() { clear(); }

    orlu::Result<void> add(const Shortcut& shortcut);
    orlu::Result<void> remove(const Shortcut& shortcut);
    void clear() noexcept;

    // A WM_HOTKEY: the shortcut pressed, or none for one that is still held (a repeat) or unknown.
    std::optional<Shortcut> pressed(WPARAM id) noexcept;
    // The held shortcuts whose key is up again; they count as released from now on.
    std::vector<Shortcut> released() noexcept;
    [[nodiscard]] bool any_held() const noexcept { return !m_held.empty(); }

private:
    struct Registered {
        Shortcut shortcut;
        UINT key = 0;
    };
    HWND m_window;
    int m_next_id = 1;
    std::map<int, Registered> m_registered;
    std::set<int> m_held;
};

} // namespace framework::win32
