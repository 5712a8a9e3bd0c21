#pragma once
// UTF-16 as the Windows API spells it (wchar_t), over the one conversion. Windows only.

#include "orlu/base/win32/utf16.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlu::base::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is a UTF-16 unit");

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
inline std::wstring wide(std::string_view utf8) {
    const std::u16string units = utf16_from_utf8(utf8);
    return std::wstring(units.begin(), units.end());
}

// UTF-16 to UTF-8 with every unpaired surrogate replaced by U+FFFD.
inline std::string narrow(std::wstring_view text) {
    const std::u16string units(text.begin(), text.end());
    return utf8_from_utf16(units);
}

// UTF-16 to UTF-8, or none when the text holds an unpaired surrogate.
inline std::optional<std::string> narrow_strict(std::wstring_view text) {
    const std::u16string units(text.begin(), text.end());
    return utf8_from_utf16_strict(units);
}

} // namespace orlu::base::win32
