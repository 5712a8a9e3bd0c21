#include "orlu/lockdown_windows/text.hpp"

#include "orlu/base/win32/utf16.hpp"
#include "orlu/core/unicode.hpp"

#include <algorithm>

namespace orlu::lockdown_windows {
namespace {

using base::win32::append_utf8;
using base::win32::decode_utf8;

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

void to_lower_into(std::string_view text, std::string& out) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 0x20);
        return;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>((byte >= 'A' && byte <= 'Z') ? byte + 0x20 : byte));
            ++i;
            continue;
        }
        std::size_t length = 1;
        const auto decoded = decode_utf8(text, i, length);
        if (!decoded) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        const unicode::LowerCase lower = unicode::lower_case(*decoded);
        for (std::size_t k = 0; k < lower.size; ++k)
            append_utf8(out, lower.code_points[k]);
        i += length;
    }
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    to_lower_into(text, out);
    return out;
}

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 1;
        const auto c = decode_utf8(text, begin, length);
        if (!c || !is_white_space(*c))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t length = 1;
        const auto c = decode_utf8(text, start, length);
        if (!c || start + length != end || !is_white_space(*c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 0x20);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 0x20);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace orlu::lockdown_windows
