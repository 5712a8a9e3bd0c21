/*
 * Translates integrity events and their details into the fixed words written to reports and debug
 * forms, and page actions back from their word. Each enumeration has a table whose row number is
 * the enumerator's value, and both directions depend on that order. The events themselves carry
 * their words as constants of their own type, which a visitor picks out.
 */
#include "orlu/core/integrity_event.hpp"

#include <array>

namespace orlu {

namespace {

struct Words {
    std::string_view word;
    std::string_view name;
};

// Row i must describe the enumerator with value i, here and in the tables below. An enumerator
// added or moved without its row would silently be written under another one's word.
constexpr std::array<Words, 3> INTERRUPTION_REASONS = {{
    {"screen_locked", "ScreenLocked"},
    {"user_switched", "UserSwitched"},
    {"secure_screen", "SecureScreen"},
}};

constexpr std::array<Words, 6> WEB_VIEW_FAILURES = {{
    {"page_ended", "PageEnded"},
    {"page_unresponsive", "PageUnresponsive"},
    {"frame_ended", "FrameEnded"},
    {"graphics_ended", "GraphicsEnded"},
    {"browser_ended", "BrowserEnded"},
    {"helper_ended", "HelperEnded"},
}};

constexpr std::array<Words, 6> PAGE_ACTIONS = {{
    {"paste", "Paste"},
    {"drop", "Drop"},
    {"file_picker", "FilePicker"},
    {"print", "Print"},
    {"save", "Save"},
    {"open", "Open"},
}};

template <std::size_t N, typename Enum>
const Words& lookup(const std::array<Words, N>& table, Enum value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    // An out-of-range value can only come from a cast; show it as the last entry rather than
    // reading past the table.
    return table[index < N ? index : N - 1];
}

} // namespace

std::string_view json_word(InterruptionReason reason) noexcept {
    return lookup(INTERRUPTION_REASONS, reason).word;
}
std::string_view variant_name(InterruptionReason reason) noexcept {
    return lookup(INTERRUPTION_REASONS, reason).name;
}
std::string_view json_word(WebViewFailure failure) noexcept {
    return lookup(WEB_VIEW_FAILURES, failure).word;
}
std::string_view variant_name(WebViewFailure failure) noexcept {
    return lookup(WEB_VIEW_FAILURES, failure).name;
}
std::string_view json_word(PageAction action) noexcept {
    return lookup(PAGE_ACTIONS, action).word;
}
std::string_view variant_name(PageAction action) noexcept {
    return lookup(PAGE_ACTIONS, action).name;
}

// The comparison is exact, so "paste" gives PageAction::Paste while "Paste" and an empty word give
// nothing. The row number is cast back to the enumerator, the reverse of lookup.
std::optional<PageAction> parse_page_action(std::string_view word) noexcept {
    for (std::size_t i = 0; i < PAGE_ACTIONS.size(); ++i) {
        if (PAGE_ACTIONS[i].word == word)
            return static_cast<PageAction>(i);
    }
    return std::nullopt;
}

// Every alternative of the variant must define WORD and NAME, or the visitor does not compile; a
// new event type therefore cannot be left without its words.
std::string_view json_word(const IntegrityEvent& event) noexcept {
    return std::visit([](const auto& kind) noexcept { return std::decay_t<decltype(kind)>::WORD; },
                      event);
}

std::string_view variant_name(const IntegrityEvent& event) noexcept {
    return std::visit([](const auto& kind) noexcept { return std::decay_t<decltype(kind)>::NAME; },
                      event);
}

} // namespace orlu
