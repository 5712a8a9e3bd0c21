#pragma once
// The two ways a text is quoted in what the shell writes: the debug form of log lines and JSON
// strings. Both accept any bytes; a byte that is not part of valid UTF-8 is written as U+FFFD, so
// nothing the shell writes is ever invalid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace orlu::text {

// "text" with a backslash before double quote and backslash, \0 \t \r \n, and \u{hex} (lower-case)
// for every other code point that is not printable (unicode::is_printable: controls, format
// characters, separators but the ASCII space, private-use and unassigned code points). Everything
// else is written as its UTF-8 bytes.
std::string debug_quoted(std::string_view text);
void append_debug_quoted(std::string& out, std::string_view text);

// "text" as a JSON string: a backslash before double quote and backslash, \b \f \n \r \t, and
// \u00xx (lower-case hex) for the other characters below U+0020. Everything else, non-ASCII
// included, is written as its UTF-8 bytes.
std::string json_quoted(std::string_view text);
void append_json_quoted(std::string& out, std::string_view text);

// The length of the leading run that both quoted forms copy unchanged: printable ASCII other than
// the double quote and the backslash. Most names and addresses are only that.
std::size_t plain_ascii_length(std::string_view text) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// The text with every maximal invalid UTF-8 subsequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

} // namespace orlu::text
