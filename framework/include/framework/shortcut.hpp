#pragma once
// Global shortcuts: modifier bits and key numbers, and the shortcut id made from them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// Modifier bits of a shortcut.
namespace modifiers {
inline constexpr std::uint32_t ALT = 0x01;
inline constexpr std::uint32_t ALT_GRAPH = 0x02;
inline constexpr std::uint32_t CAPS_LOCK = 0x04;
inline constexpr std::uint32_t CONTROL = 0x08;
inline constexpr std::uint32_t FN = 0x10;
inline constexpr std::uint32_t FN_LOCK = 0x20;
inline constexpr std::uint32_t NUM_LOCK = 0x40;
inline constexpr std::uint32_t SCROLL_LOCK = 0x80;
inline constexpr std::uint32_t SHIFT = 0x100;
inline constexpr std::uint32_t SYMBOL = 0x200;
inline constexpr std::uint32_t SYMBOL_LOCK = 0x400;
inline constexpr std::uint32_t META = 0x800;
inline constexpr std::uint32_t HYPER = 0x1000;
inline constexpr std::uint32_t SUPER = 0x2000;
} // namespace modifiers

// Physical keys, numbered in the order of the web's keyboard-event codes (so KeyQ is 35).
// clang-format off
enum class Key : std::uint16_t {
    Backquote = 0, Backslash, BracketLeft, BracketRight, Comma,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Equal, IntlBackslash, IntlRo, IntlYen,
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Minus, Period, Quote, Semicolon, Slash,
    AltLeft, AltRight, Backspace, CapsLock, ContextMenu, ControlLeft, ControlRight, Enter,
    MetaLeft, MetaRight, ShiftLeft, ShiftRight, Space, Tab,
    Convert, KanaMode, Lang1, Lang2, Lang3, Lang4, Lang5, NonConvert,
    Delete, End, Help, Home, Insert, PageDown, PageUp,
    ArrowDown, ArrowLeft, ArrowRight, ArrowUp,
    NumLock, Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8,
    Numpad9, NumpadAdd, NumpadBackspace, NumpadClear, NumpadClearEntry, NumpadComma,
    NumpadDecimal, NumpadDivide, NumpadEnter, NumpadEqual, NumpadHash, NumpadMemoryAdd,
    NumpadMemoryClear, NumpadMemoryRecall, NumpadMemoryStore, NumpadMemorySubtract,
    NumpadMultiply, NumpadParenLeft, NumpadParenRight, NumpadStar, NumpadSubtract,
    Escape, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Fn, FnLock, PrintScreen, ScrollLock, Pause,
};
// clang-format on

enum class ShortcutState : std::uint8_t { Pressed, Released };

struct Shortcut {
    std::uint32_t mods = 0;
    Key key = Key::KeyA;

    // The modifier bits shifted left by 16, the key's number in the low 16 bits.
    [[nodiscard]] constexpr std::uint32_t id() const noexcept {
        return (mods << 16) | static_cast<std::uint32_t>(key);
    }
    friend constexpr bool operator==(const Shortcut&, const Shortcut&) = default;
};

// "Control+KeyQ": the modifiers in bit order joined by "+", then the key's name.
std::string describe(const Shortcut& shortcut);
std::string_view key_name(Key key) noexcept;
std::optional<Key> key_from_name(std::string_view name) noexcept;

} // namespace framework
