/*
 * Registers shortcuts as system-wide hot keys and reports when they are pressed and let go. A
 * shortcut is translated to a virtual key and modifier flags, then registered under an id that
 * m_registered maps back to the shortcut. Windows announces only the press, so pressed() puts the
 * id into m_held and released() has to be called repeatedly while any_held() is true to notice the
 * key going up. Hot keys belong to the thread that registered them, so removal must happen on that
 * thread as well.
 */
#include "hot_keys.hpp"

#include "orlu/base/win32/error.hpp"

#include <fmt/format.h>

namespace framework::win32 {

namespace os = orlu::base::win32;

// The ranges need the enumerators of letters, digits, function keys and numpad digits to be
// consecutive in Key, in the same order as the virtual keys: KeyC is 2 past KeyA, which gives 'A'
// + 2 = 'C'. Reordering Key would silently register wrong keys.
std::optional<UINT> virtual_key_for(Key key) noexcept {
    const auto number = static_cast<unsigned>(key);
    auto in = [number](Key first, Key last) {
        return number >= static_cast<unsigned>(first) && number <= static_cast<unsigned>(last);
    };
    auto offset = [number](Key first) { return number - static_cast<unsigned>(first); };
    if (in(Key::KeyA, Key::KeyZ))
        return 'A' + offset(Key::KeyA);
    if (in(Key::Digit0, Key::Digit9))
        return '0' + offset(Key::Digit0);
    if (in(Key::F1, Key::F24))
        return VK_F1 + offset(Key::F1);
    if (in(Key::Numpad0, Key::Numpad9))
        return VK_NUMPAD0 + offset(Key::Numpad0);
    switch (key) {
    // The VK_OEM codes below name the keys by their place on a US keyboard; other layouts may
    // print other characters there.
    case Key::Backquote:
        return VK_OEM_3;
    case Key::Backslash:
        return VK_OEM_5;
    case Key::BracketLeft:
        return VK_OEM_4;
    case Key::BracketRight:
        return VK_OEM_6;
    case Key::Comma:
        return VK_OEM_COMMA;
    case Key::Equal:
        return VK_OEM_PLUS;
    case Key::IntlBackslash:
        return VK_OEM_102;
    case Key::Minus:
        return VK_OEM_MINUS;
    case Key::Period:
        return VK_OEM_PERIOD;
    case Key::Quote:
        return VK_OEM_7;
    case Key::Semicolon:
        return VK_OEM_1;
    case Key::Slash:
        return VK_OEM_2;
    case Key::Backspace:
        return VK_BACK;
    case Key::CapsLock:
        return VK_CAPITAL;
    case Key::ContextMenu:
        return VK_APPS;
    case Key::Enter:
        return VK_RETURN;
    case Key::Space:
        return VK_SPACE;
    case Key::Tab:
        return VK_TAB;
    case Key::Delete:
        return VK_DELETE;
    case Key::End:
        return VK_END;
    case Key::Help:
        return VK_HELP;
    case Key::Home:
        return VK_HOME;
    case Key::Insert:
        return VK_INSERT;
    case Key::PageDown:
        return VK_NEXT;
    case Key::PageUp:
        return VK_PRIOR;
    case Key::ArrowDown:
        return VK_DOWN;
    case Key::ArrowLeft:
        return VK_LEFT;
    case Key::ArrowRight:
        return VK_RIGHT;
    case Key::ArrowUp:
        return VK_UP;
    case Key::NumLock:
        return VK_NUMLOCK;
    case Key::NumpadAdd:
        return VK_ADD;
    case Key::NumpadDecimal:
        return VK_DECIMAL;
    case Key::NumpadDivide:
        return VK_DIVIDE;
    case Key::NumpadMultiply:
        return VK_MULTIPLY;
    case Key::NumpadSubtract:
        return VK_SUBTRACT;
    case Key::Escape:
        return VK_ESCAPE;
    case Key::PrintScreen:
        return VK_SNAPSHOT;
    case Key::ScrollLock:
        return VK_SCROLL;
    case Key::Pause:
        return VK_PAUSE;
    default:
        return std::nullopt;
    }
}

// Each translated bit is cleared from mods, so whatever remains has no counterpart and the whole
// shortcut is refused rather than registered without it. CONTROL with SHIFT gives MOD_NOREPEAT |
// MOD_CONTROL | MOD_SHIFT; META and SUPER both become MOD_WIN.
std::optional<UINT> hot_key_modifiers(std::uint32_t mods) noexcept {
    UINT out = MOD_NOREPEAT;
    const std::pair<std::uint32_t, UINT> known[] = {
        {modifiers::ALT, MOD_ALT},     {modifiers::CONTROL, MOD_CONTROL},
        {modifiers::SHIFT, MOD_SHIFT}, {modifiers::META, MOD_WIN},
        {modifiers::SUPER, MOD_WIN},
    };
    for (const auto& [bit, flag] : known) {
        if (mods & bit) {
            out |= flag;
            mods &= ~bit;
        }
    }
    if (mods != 0)
        return std::nullopt;
    return out;
}

orlu::Result<void> HotKeys::add(const Shortcut& shortcut) {
    const auto key = virtual_key_for(shortcut.key);
    if (!key)
        return orlu::make_error(
            fmt::format("the key {} cannot be a global shortcut", key_name(shortcut.key)));
    const auto mods = hot_key_modifiers(shortcut.mods);
    if (!mods)
        return orlu::make_error(
            fmt::format("the modifiers of {} cannot be a global shortcut", describe(shortcut)));
    // Ids of our own, in the range applications may use.
    if (m_next_id > 0xBFFF)
        return orlu::make_error("no hot-key id is left");
    const int id = m_next_id;
    if (!RegisterHotKey(m_window, id, *mods, *key))
        return orlu::make_error(os::last_failure("RegisterHotKey"));
    // Advanced only after success, so a refused registration uses up no id. Ids are not handed out
    // again after remove() or clear(), so a WM_HOTKEY still queued for a removed shortcut cannot
    // be taken for a newer one.
    ++m_next_id;
    m_registered[id] = Registered{shortcut, *key};
    return {};
}

orlu::Result<void> HotKeys::remove(const Shortcut& shortcut) {
    for (auto it = m_registered.begin(); it != m_registered.end(); ++it) {
        if (it->second.shortcut == shortcut) {
            // On failure the entry stays, in step with the hot key that is still registered.
            if (!UnregisterHotKey(m_window, it->first))
                return orlu::make_error(os::last_failure("UnregisterHotKey"));
            m_held.erase(it->first);
            m_registered.erase(it);
            return {};
        }
    }
    return orlu::make_error(fmt::format("the shortcut {} is not registered", describe(shortcut)));
}

void HotKeys::clear() noexcept {
    for (const auto& [id, registered] : m_registered)
        UnregisterHotKey(m_window, id);
    m_registered.clear();
    m_held.clear();
}

std::optional<Shortcut> HotKeys::pressed(WPARAM id) noexcept {
    const auto found = m_registered.find(static_cast<int>(id));
    if (found == m_registered.end())
        return std::nullopt;
    // Held keys repeat as further hot-key messages where MOD_NOREPEAT is not honoured.
    if (!m_held.insert(found->first).second)
        return std::nullopt;
    return found->second.shortcut;
}

// Only the main key is watched: letting go of Ctrl while the key stays down is not a release. Each
// release is reported once, since its id leaves m_held here.
std::vector<Shortcut> HotKeys::released() noexcept {
    std::vector<Shortcut> out;
    for (auto it = m_held.begin(); it != m_held.end();) {
        const auto found = m_registered.find(*it);
        if (found == m_registered.end()) {
            it = m_held.erase(it);
            continue;
        }
        // The top bit is set while the key is down at this moment, whichever window has the focus.
        if ((GetAsyncKeyState(static_cast<int>(found->second.key)) & 0x8000) == 0) {
            out.push_back(found->second.shortcut);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

} // namespace framework::win32
