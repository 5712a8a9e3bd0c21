#include "orlu/lockdown_windows/text.hpp"

#include "orlu/base/win32/utf16.hpp"

#include <algorithm>

namespace orlu::lockdown_windows {
namespace {

using base::win32::append_utf8;
using base::win32::decode_utf8;

bool is_even(char32_t c) {
    return c % 2 == 0;
}

// The simple lower-case mapping of the scripts names are written in (Latin, Greek, Cyrillic,
// Armenian, Georgian, Cherokee, Glagolitic, full-width and a few symbol blocks).
char32_t simple_lower(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c < 0x100)
        return c;
    if (c <= 0x17F) {
        if (c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
            return is_even(c) ? c + 1 : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return is_even(c) ? c : c + 1;
        if (c == 0x178)
            return 0xFF;
        return c;
    }
    if (c <= 0x24F) {
        switch (c) {
        case 0x181:
            return 0x253;
        case 0x186:
            return 0x254;
        case 0x189:
            return 0x256;
        case 0x18A:
            return 0x257;
        case 0x18E:
            return 0x1DD;
        case 0x18F:
            return 0x259;
        case 0x190:
            return 0x25B;
        case 0x193:
            return 0x260;
        case 0x194:
            return 0x263;
        case 0x196:
            return 0x269;
        case 0x197:
            return 0x268;
        case 0x19C:
            return 0x26F;
        case 0x19D:
            return 0x272;
        case 0x19F:
            return 0x275;
        case 0x1A6:
            return 0x280;
        case 0x1A9:
            return 0x283;
        case 0x1AE:
            return 0x288;
        case 0x1B1:
            return 0x28A;
        case 0x1B2:
            return 0x28B;
        case 0x1B7:
            return 0x292;
        case 0x182:
        case 0x184:
        case 0x198:
        case 0x1A0:
        case 0x1A2:
        case 0x1A4:
        case 0x1AC:
        case 0x1B8:
        case 0x1BC:
        case 0x1F4:
            return c + 1;
        case 0x187:
        case 0x18B:
        case 0x191:
        case 0x1A7:
        case 0x1AF:
        case 0x1B3:
        case 0x1B5:
        case 0x23B:
        case 0x241:
            return c + 1;
        case 0x1C4:
        case 0x1C5:
            return 0x1C6;
        case 0x1C7:
        case 0x1C8:
            return 0x1C9;
        case 0x1CA:
        case 0x1CB:
            return 0x1CC;
        case 0x1F1:
        case 0x1F2:
            return 0x1F3;
        case 0x1F6:
            return 0x195;
        case 0x1F7:
            return 0x1BF;
        case 0x220:
            return 0x19E;
        case 0x23A:
            return 0x2C65;
        case 0x23D:
            return 0x19A;
        case 0x23E:
            return 0x2C66;
        case 0x243:
            return 0x180;
        case 0x244:
            return 0x289;
        case 0x245:
            return 0x28C;
        default:
            break;
        }
        if (c >= 0x1CD && c <= 0x1DC)
            return is_even(c) ? c : c + 1;
        if ((c >= 0x1DE && c <= 0x1EF) || (c >= 0x1F8 && c <= 0x21F) ||
            (c >= 0x222 && c <= 0x233) || (c >= 0x246 && c <= 0x24F))
            return is_even(c) ? c + 1 : c;
        return c;
    }
    if (c >= 0x370 && c <= 0x3FF) {
        if (c == 0x370 || c == 0x372 || c == 0x376)
            return c + 1;
        if (c == 0x37F)
            return 0x3F3;
        if (c == 0x386)
            return 0x3AC;
        if (c >= 0x388 && c <= 0x38A)
            return c + 37;
        if (c == 0x38C)
            return 0x3CC;
        if (c == 0x38E || c == 0x38F)
            return c + 63;
        if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
            return c + 0x20;
        if (c == 0x3CF)
            return 0x3D7;
        if (c >= 0x3D8 && c <= 0x3EF)
            return is_even(c) ? c + 1 : c;
        if (c == 0x3F4)
            return 0x3B8;
        if (c == 0x3F7 || c == 0x3FA)
            return c + 1;
        if (c == 0x3F9)
            return 0x3F2;
        if (c >= 0x3FD)
            return c - 130;
        return c;
    }
    if (c >= 0x400 && c <= 0x52F) {
        if (c <= 0x40F)
            return c + 0x50;
        if (c <= 0x42F)
            return c + 0x20;
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0))
            return is_even(c) ? c + 1 : c;
        if (c == 0x4C0)
            return 0x4CF;
        if (c >= 0x4C1 && c <= 0x4CE)
            return is_even(c) ? c : c + 1;
        return c;
    }
    if (c >= 0x531 && c <= 0x556)
        return c + 0x30;
    if ((c >= 0x10A0 && c <= 0x10C5) || c == 0x10C7 || c == 0x10CD)
        return c + 0x1C60;
    if (c >= 0x13A0 && c <= 0x13EF)
        return c + 0x97D0;
    if (c >= 0x13F0 && c <= 0x13F5)
        return c + 8;
    if (c >= 0x1C90 && c <= 0x1CBF && c != 0x1CBB && c != 0x1CBC)
        return c - 0xBC0;
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF))
        return is_even(c) ? c + 1 : c;
    if (c == 0x1E9E)
        return 0xDF;
    if (c >= 0x1F08 && c <= 0x1FFC) {
        const char32_t low = c & 0xF;
        const char32_t row = c & 0xFFF0;
        if ((row == 0x1F00 || row == 0x1F10 || row == 0x1F20 || row == 0x1F30 || row == 0x1F40 ||
             row == 0x1F60 || row == 0x1F80 || row == 0x1F90 || row == 0x1FA0) &&
            low >= 8) {
            if ((row == 0x1F10 || row == 0x1F40) && low >= 0xE)
                return c;
            return c - 8;
        }
        if (row == 0x1F50 && low >= 8 && (low % 2) == 1)
            return c - 8;
        switch (c) {
        case 0x1FB8:
        case 0x1FB9:
        case 0x1FD8:
        case 0x1FD9:
        case 0x1FE8:
        case 0x1FE9:
            return c - 8;
        case 0x1FBA:
        case 0x1FBB:
            return c - 74;
        case 0x1FBC:
            return 0x1FB3;
        case 0x1FC8:
        case 0x1FC9:
        case 0x1FCA:
        case 0x1FCB:
            return c - 86;
        case 0x1FCC:
            return 0x1FC3;
        case 0x1FDA:
        case 0x1FDB:
            return c - 100;
        case 0x1FEA:
        case 0x1FEB:
            return c - 112;
        case 0x1FEC:
            return 0x1FE5;
        case 0x1FF8:
        case 0x1FF9:
            return c - 128;
        case 0x1FFA:
        case 0x1FFB:
            return c - 126;
        case 0x1FFC:
            return 0x1FF3;
        default:
            return c;
        }
    }
    if (c == 0x2126)
        return 0x3C9;
    if (c == 0x212A)
        return 'k';
    if (c == 0x212B)
        return 0xE5;
    if (c == 0x2132)
        return 0x214E;
    if (c >= 0x2160 && c <= 0x216F)
        return c + 0x10;
    if (c == 0x2183)
        return 0x2184;
    if (c >= 0x24B6 && c <= 0x24CF)
        return c + 26;
    if (c >= 0x2C00 && c <= 0x2C2F)
        return c + 0x30;
    if (c >= 0x2C80 && c <= 0x2CE3)
        return is_even(c) ? c + 1 : c;
    if ((c >= 0xA640 && c <= 0xA66D) || (c >= 0xA680 && c <= 0xA69B) ||
        (c >= 0xA722 && c <= 0xA72F) || (c >= 0xA732 && c <= 0xA76F) ||
        (c >= 0xA77E && c <= 0xA787) || (c >= 0xA790 && c <= 0xA793) ||
        (c >= 0xA796 && c <= 0xA7A9))
        return is_even(c) ? c + 1 : c;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 0x20;
    if (c >= 0x10400 && c <= 0x10427)
        return c + 0x28;
    if (c >= 0x104B0 && c <= 0x104D3)
        return c + 0x28;
    if (c >= 0x10C80 && c <= 0x10CB2)
        return c + 0x40;
    if (c >= 0x118A0 && c <= 0x118BF)
        return c + 0x20;
    if (c >= 0x1E900 && c <= 0x1E921)
        return c + 0x22;
    return c;
}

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
        if (*decoded == 0x130) {
            // The one letter whose full lower-case form is two characters: i and a combining dot.
            append_utf8(out, 'i');
            append_utf8(out, 0x307);
        } else {
            append_utf8(out, simple_lower(*decoded));
        }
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
