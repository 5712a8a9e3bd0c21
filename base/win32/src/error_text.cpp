#include "orlu/base/win32/error_text.hpp"

#include <fmt/format.h>

namespace orlu::base::win32 {

std::uint32_t hresult_from_win32(std::uint32_t code) noexcept {
    if (static_cast<std::int32_t>(code) <= 0)
        return code;
    return (code & 0x0000FFFFu) | 0x80070000u;
}

std::string error_text(std::optional<std::string_view> message, std::uint32_t code) {
    std::string_view shown = message.value_or(std::string_view{});
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\r' || shown.back() == '\n' ||
                              shown.back() == '\t'))
        shown.remove_suffix(1);
    if (shown.empty())
        return fmt::format("0x{:08X}", code);
    return fmt::format("{} (0x{:08X})", shown, code);
}

std::string call_failed(std::string_view function, std::string_view error) {
    std::string text;
    text.reserve(function.size() + 9 + error.size());
    text.append(function).append(" failed: ").append(error);
    return text;
}

} // namespace orlu::base::win32
