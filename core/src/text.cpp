/*
 * Quotes text for logs and JSON and checks or repairs UTF-8. Each loop alternates between two
 * steps: a fast scan takes the longest run that needs no treatment, and next() decodes the single
 * character or invalid sequence where the scan stopped. Both steps report a length in bytes, and
 * the loop moves on by exactly that much. The quoting functions stop at every byte that one of the
 * two forms escapes, while the UTF-8 functions stop only at non-ASCII bytes.
 */
#include "orlu/core/text.hpp"

#include "orlu/core/unicode.hpp"

#include <cstdint>
#include <cstring>
#include <fmt/format.h>

namespace orlu::text {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Eight bytes at a time: texts are mostly ASCII, and a word of it is checked in a few operations.
constexpr std::uint64_t EVERY_BYTE = 0x0101'0101'0101'0101u;
constexpr std::uint64_t HIGH_BITS = 0x8080'8080'8080'8080u;

// The copy avoids an unaligned read through a cast pointer. The caller must make sure that eight
// bytes are left. Byte order does not matter, since the tests only ask whether some byte matches.
std::uint64_t load_word(const char* at) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Non-zero when some byte of the word is zero. Which bits are set may be wrong; that one is is not.
constexpr std::uint64_t has_zero_byte(std::uint64_t word) noexcept {
    return (word - EVERY_BYTE) & ~word & HIGH_BITS;
}

// Non-zero when some byte of the word is a control character, the double quote, the backslash,
// DEL or not ASCII: every byte that one of the quoted forms treats on its own.
constexpr std::uint64_t has_special_byte(std::uint64_t word) noexcept {
    // Taking 0x20 from a smaller byte wraps around and sets its high bit: 0x0A becomes 0xEA, while
    // 'A' (0x41) becomes 0x21. A borrow can also mark the byte above, but only when a lower byte
    // really was below the space, so the zero or non-zero answer stays right.
    const std::uint64_t below_space = (word - EVERY_BYTE * 0x20) & ~word & HIGH_BITS;
    // XOR with a repeated character turns each equal byte into zero, which reduces the search for
    // that character to has_zero_byte.
    return below_space | has_zero_byte(word ^ (EVERY_BYTE * '"')) |
           has_zero_byte(word ^ (EVERY_BYTE * '\\')) | has_zero_byte(word ^ (EVERY_BYTE * 0x7F)) |
           (word & HIGH_BITS);
}

// Must accept and refuse the same bytes as has_special_byte, because it finishes the last bytes of
// a run that the word scan began. The unsigned conversion keeps bytes from 0x80 up from comparing
// as negative.
constexpr bool is_special_byte(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\';
}

// The length of the leading ASCII run.
std::size_t ascii_length(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at + 8 <= text.size() && (load_word(text.data() + at) & HIGH_BITS) == 0)
        at += 8;
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80)
        ++at;
    return at;
}

// One step through UTF-8: the code point and its length, or length of the maximal invalid
// subsequence with code point -1.
struct Step {
    std::int32_t code_point;
    std::size_t length;
};

// Needs at < text.size(). The returned length is at least 1, also for invalid input, so the
// callers' loops always advance. For E2 82 AC the lead gives 2, the next byte makes it 0x82 and
// the last 0x20AC, the euro sign, with length 3.
Step next(std::string_view text, std::size_t at) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    std::int32_t value = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        // A stray continuation byte, C0, C1 or anything above F4 can never start a character, so
        // it is invalid on its own.
        return {-1, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Text that ends inside a character yields the bytes read so far as one invalid sequence:
        // E2 82 at the end gives length 2 and thus a single U+FFFD.
        if (at + i >= text.size())
            return {-1, i};
        const unsigned char continuation = byte(at + i);
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        // The offending byte is left out of the length and is decoded afresh: in E2 28 only E2 is
        // invalid, and 28 is then read as '('.
        if (continuation < min || continuation > max)
            return {-1, i};
        value = (value << 6) | (continuation & 0x3F);
    }
    return {value, length};
}

} // namespace

std::size_t plain_ascii_length(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at + 8 <= text.size() && has_special_byte(load_word(text.data() + at)) == 0)
        at += 8;
    while (at < text.size() && !is_special_byte(text[at]))
        ++at;
    return at;
}

void append_debug_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        if (const auto plain = plain_ascii_length(text.substr(at)); plain != 0) {
            out.append(text.substr(at, plain));
            at += plain;
            continue;
        }
        const Step step = next(text, at);
        const std::int32_t c = step.code_point;
        // The invalid case comes first because the conversion to char32_t further down would turn
        // -1 into a huge code point.
        if (c < 0) {
            out.append(REPLACEMENT);
        } else if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == 0) {
            out.append("\\0");
        } else if (c == '\t') {
            out.append("\\t");
        } else if (c == '\r') {
            out.append("\\r");
        } else if (c == '\n') {
            out.append("\\n");
        } else if (!unicode::is_printable(static_cast<char32_t>(c))) {
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", c);
        } else {
            out.append(text.substr(at, step.length));
        }
        at += step.length;
    }
    out.push_back('"');
}

std::string debug_quoted(std::string_view text) {
    std::string out;
    // Room for the text and its two quotes; escapes may still make the string grow.
    out.reserve(text.size() + 2);
    append_debug_quoted(out, text);
    return out;
}

void append_json_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t at = 0; at < text.size();) {
        if (const auto plain = plain_ascii_length(text.substr(at)); plain != 0) {
            out.append(text.substr(at, plain));
            at += plain;
            continue;
        }
        const Step step = next(text, at);
        const std::int32_t c = step.code_point;
        switch (c) {
        case -1:
            out.append(REPLACEMENT);
            break;
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20)
                fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
            else
                out.append(text.substr(at, step.length));
        }
        at += step.length;
    }
    out.push_back('"');
}

std::string json_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_json_quoted(out, text);
    return out;
}

// Empty text is valid, and so are control characters and NUL; only the encoding is judged.
bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        if (const auto ascii = ascii_length(text.substr(at)); ascii != 0) {
            at += ascii;
            continue;
        }
        const Step step = next(text, at);
        if (step.code_point < 0)
            return false;
        at += step.length;
    }
    return true;
}

// The result can be longer than the input, since one invalid byte becomes the three bytes of
// U+FFFD. Valid text comes back unchanged.
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const auto ascii = ascii_length(text.substr(at)); ascii != 0) {
            out.append(text.substr(at, ascii));
            at += ascii;
            continue;
        }
        const Step step = next(text, at);
        if (step.code_point < 0)
            out.append(REPLACEMENT);
        else
            out.append(text.substr(at, step.length));
        at += step.length;
    }
    return out;
}

} // namespace orlu::text
