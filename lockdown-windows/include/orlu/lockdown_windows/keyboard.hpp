#pragma once
// The low-level keyboard hook's decisions and counters. The hook procedure runs for every key event
// of the desktop and delays input while it runs, so this code takes no lock and allocates nothing.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace orlu::lockdown_windows {

inline constexpr std::uint32_t LLKHF_INJECTED_FLAG = 0x10;
inline constexpr std::uint32_t LLKHF_ALTDOWN_FLAG = 0x20;

inline constexpr std::string_view KEYBOARD_HOOK_THREAD_NAME = "orlu-keyboard-hook";

// Written by the hook procedure on the hook's thread, taken by tick on the main thread.
struct KeyboardStats {
    std::atomic<std::uint32_t> keys_seen{0};
    std::atomic<std::uint32_t> keys_swallowed{0};
    std::atomic<std::uint32_t> last_swallowed_key{0};
    std::atomic<bool> injected_input_seen{false};
};

// The process-wide counters of the real hook; zero at program start.
extern KeyboardStats keyboard_stats;

// One key event as the hook sees it: the virtual key, the KBDLLHOOKSTRUCT flags, and whether
// either Ctrl key is down.
struct KeyEvent {
    std::uint32_t vk_code = 0;
    std::uint32_t flags = 0;
    bool ctrl_down = false;
};

// Whether the system shortcut this key makes is swallowed. Key down and key up are alike.
constexpr bool swallows_key(std::uint32_t vk_code, bool ctrl_down, bool alt_down) noexcept {
    switch (vk_code) {
    case 0x5B: // VK_LWIN
    case 0x5C: // VK_RWIN
    case 0x2C: // VK_SNAPSHOT
        return true;
    case 0x1B: // VK_ESCAPE
        return ctrl_down || alt_down;
    case 0x09: // VK_TAB
    case 0x20: // VK_SPACE
    case 0x73: // VK_F4
        return alt_down;
    default:
        // The browser keys and the launch keys of multimedia keyboards.
        return (vk_code >= 0xA6 && vk_code <= 0xAC) || (vk_code >= 0xB4 && vk_code <= 0xB7);
    }
}

// One call of the hook procedure with code HC_ACTION: counts the event, notes injected input and
// answers whether to swallow it.
inline bool keyboard_hook_event(KeyboardStats& stats, const KeyEvent& event) noexcept {
    stats.keys_seen.fetch_add(1, std::memory_order_relaxed);
    if ((event.flags & LLKHF_INJECTED_FLAG) != 0)
        stats.injected_input_seen.store(true, std::memory_order_relaxed);
    const bool alt_down = (event.flags & LLKHF_ALTDOWN_FLAG) != 0;
    if (!swallows_key(event.vk_code, event.ctrl_down, alt_down))
        return false;
    stats.keys_swallowed.fetch_add(1, std::memory_order_relaxed);
    stats.last_swallowed_key.store(event.vk_code, std::memory_order_relaxed);
    return true;
}

} // namespace orlu::lockdown_windows
