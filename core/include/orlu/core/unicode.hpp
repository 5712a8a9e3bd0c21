#pragma once
// Unicode properties the shell needs, from tables the build generates out of the Unicode
// Character Database that the machine's unicode-data package installs.

#include <array>
#include <cstddef>
#include <string_view>

namespace orlu::unicode {

inline constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

// The full lower-case form of one code point: one to three code points.
struct LowerCase {
    std::array<char32_t, 3> code_points{};
    std::size_t size = 0;

    [[nodiscard]] bool operator==(const LowerCase&) const = default;
};

// The full lower-case mapping, the one-to-many mappings included. The mappings that depend on the
// surrounding text or the language take no part: a final capital sigma becomes U+03C3 as well.
[[nodiscard]] LowerCase lower_case(char32_t c) noexcept;

// False for control, format, surrogate, private-use and unassigned code points and for every
// separator but the ASCII space (U+0020); true for everything else.
[[nodiscard]] bool is_printable(char32_t c) noexcept;

// The version of the database the tables were made from, such as "15.0.0".
[[nodiscard]] std::string_view database_version() noexcept;

} // namespace orlu::unicode
