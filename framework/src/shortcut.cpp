/*
 * Converts keys to and from their names and spells a shortcut as text. Both tables work by
 * position: a key's numeric value is its index in KEY_NAMES, and bit n of the modifier mask
 * belongs to entry n of MODIFIER_NAMES. A reordered table would compile and yield wrong names, as
 * the size check on KEY_NAMES sees only the number of entries.
 */
#include "framework/shortcut.hpp"

#include <array>

namespace framework {
namespace {

// clang-format off
constexpr std::array KEY_NAMES = {
    "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma",
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8",
    "Digit9", "Equal", "IntlBackslash", "IntlRo", "IntlYen",
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK",
    "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV",
    "KeyW", "KeyX", "KeyY", "KeyZ",
    "Minus", "Period", "Quote", "Semicolon", "Slash",
    "AltLeft", "AltRight", "Backspace", "CapsLock", "ContextMenu", "ControlLeft", "ControlRight",
    "Enter", "MetaLeft", "MetaRight", "ShiftLeft", "ShiftRight", "Space", "Tab",
    "Convert", "KanaMode", "Lang1", "Lang2", "Lang3", "Lang4", "Lang5", "NonConvert",
    "Delete", "End", "Help", "Home", "Insert", "PageDown", "PageUp",
    "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp",
    "NumLock", "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6",
    "Numpad7", "Numpad8", "Numpad9", "NumpadAdd", "NumpadBackspace", "NumpadClear",
    "NumpadClearEntry", "NumpadComma", "NumpadDecimal", "NumpadDivide", "NumpadEnter",
    "NumpadEqual", "NumpadHash", "NumpadMemoryAdd", "NumpadMemoryClear", "NumpadMemoryRecall",
    "NumpadMemoryStore", "NumpadMemorySubtract", "NumpadMultiply", "NumpadParenLeft",
    "NumpadParenRight", "NumpadStar", "NumpadSubtract",
    "Escape", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "Fn", "FnLock", "PrintScreen", "ScrollLock", "Pause",
};
// clang-format on
static_assert(KEY_NAMES.size() == static_cast<std::size_t>(Key::Pause) + 1);

// clang-format off
constexpr std::array MODIFIER_NAMES = {
    "Alt", "AltGraph", "CapsLock", "Control", "Fn", "FnLock", "NumLock",
    "ScrollLock", "Shift", "Symbol", "SymbolLock", "Meta", "Hyper", "Super",
};
// clang-format on

} // namespace

// A value past the end of the table gives "Unidentified" instead of an out-of-range read.
// key_from_name does not know that text, so it cannot be converted back.
std::string_view key_name(Key key) noexcept {
    const auto index = static_cast<std::size_t>(key);
    return index < KEY_NAMES.size() ? KEY_NAMES[index] : "Unidentified";
}

// The search is case-sensitive: "KeyA" is found, "keya" is not.
std::optional<Key> key_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < KEY_NAMES.size(); ++i)
        if (name == KEY_NAMES[i])
            return static_cast<Key>(i);
    return std::nullopt;
}

// Modifiers come out in table order, with the key last. For mods 9 and the key named KeyA, bit 0
// adds "Alt+" and bit 3 adds "Control+", giving "Alt+Control+KeyA". Bits beyond the last modifier
// name are ignored.
std::string describe(const Shortcut& shortcut) {
    std::string text;
    for (std::size_t bit = 0; bit < MODIFIER_NAMES.size(); ++bit) {
        if (shortcut.mods & (1u << bit)) {
            text += MODIFIER_NAMES[bit];
            text += '+';
        }
    }
    text += key_name(shortcut.key);
    return text;
}

} // namespace framework
