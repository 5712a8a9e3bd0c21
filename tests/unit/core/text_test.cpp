#include "orlu/core/text.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orlu::text;

namespace {

struct QuoteCase {
    std::string input;
    const char* debug;
    const char* json;
};

TEST(Quoting, EscapesEachFormAsItsReadersExpect) {
    const QuoteCase cases[] = {
        {"plain", R"("plain")", R"("plain")"},
        {"", R"("")", R"("")"},
        {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")", R"("say \"hi\" \\ bye")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")", R"("a\nb\rc\td")"},
        {"\b\f", R"("\u{8}\u{c}")", R"("\b\f")"},
        {std::string("nul\0end", 7), R"("nul\0end")", R"("nul\u0000end")"},
        {"\x1f\x7f", R"("\u{1f}\u{7f}")", "\"\\u001f\x7f\""},
        {"it's", R"("it's")", R"("it's")"},
        {"Prüfung → 試験 😀", R"("Prüfung → 試験 😀")", R"("Prüfung → 試験 😀")"},
        // C1 controls are escaped in the debug form and written as they are in JSON.
        {"\xc2\x85", R"("\u{85}")", "\"\xc2\x85\""},
        // So is every other code point that is not printable: format characters (soft hyphen,
        // zero-width space, byte-order mark), line and paragraph separators, separators other
        // than the ASCII space, private-use and unassigned code points.
        {"a\xc2\xad"
         "b",
         R"("a\u{ad}b")",
         "\"a\xc2\xad"
         "b\""},
        {"\xe2\x80\x8b\xef\xbb\xbf", R"("\u{200b}\u{feff}")", "\"\xe2\x80\x8b\xef\xbb\xbf\""},
        {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u{2028}\u{2029}")", "\"\xe2\x80\xa8\xe2\x80\xa9\""},
        {"1\xc2\xa0"
         "2\xe3\x80\x80"
         "3 4",
         R"("1\u{a0}2\u{3000}3 4")",
         "\"1\xc2\xa0"
         "2\xe3\x80\x80"
         "3 4\""},
        {"\xee\x80\x80\xcd\xb8\xf4\x8f\xbf\xbf", R"("\u{e000}\u{378}\u{10ffff}")",
         "\"\xee\x80\x80\xcd\xb8\xf4\x8f\xbf\xbf\""},
        // Combining marks, symbols and the replacement character are printable.
        {"e\xcc\x81 \xe2\x82\xac \xef\xbf\xbd", "\"e\xcc\x81 \xe2\x82\xac \xef\xbf\xbd\"",
         "\"e\xcc\x81 \xe2\x82\xac \xef\xbf\xbd\""},
        // Bytes that are not UTF-8 become U+FFFD, one per maximal invalid run.
        {"a\xff"
         "b",
         "\"a\xef\xbf\xbd"
         "b\"",
         "\"a\xef\xbf\xbd"
         "b\""},
        {"\xe2\x82", "\"\xef\xbf\xbd\"", "\"\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
         "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
         "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(debug_quoted(c.input), c.debug) << c.input;
        EXPECT_EQ(json_quoted(c.input), c.json) << c.input;
    }
}

// The text between a quoted form's two quotes.
std::string inside(const std::string& quoted) {
    return quoted.substr(1, quoted.size() - 2);
}

// Long runs of plain ASCII are copied many bytes at a time; a byte that needs care must be found
// wherever it stands in a run, and treated as it is when it stands alone.
TEST(Quoting, TreatsEveryByteTheSameWhereverItStandsInALongText) {
    std::vector<std::string> specials;
    for (int byte = 0; byte < 256; ++byte)
        specials.emplace_back(1, static_cast<char>(byte));
    for (const char* sequence : {"\xc3\xa9", "\xe2\x86\x92", "\xf0\x9f\x98\x80", "\xc2\x85",
                                 "\xed\xa0\x80", "\xe2\x82", "\"\\\n"})
        specials.emplace_back(sequence);
    for (const std::string& special : specials) {
        for (std::size_t before = 0; before < 18; ++before) {
            for (std::size_t after = 0; after < 10; ++after) {
                const std::string head(before, 'a');
                const std::string tail(after, 'z');
                const std::string text = head + special + tail;
                const auto context = ::testing::PrintToString(text);
                EXPECT_EQ(json_quoted(text), '"' + head + inside(json_quoted(special)) + tail + '"')
                    << context;
                EXPECT_EQ(debug_quoted(text),
                          '"' + head + inside(debug_quoted(special)) + tail + '"')
                    << context;
                EXPECT_EQ(is_valid_utf8(text), is_valid_utf8(special)) << context;
                EXPECT_EQ(valid_utf8(text), head + valid_utf8(special) + tail) << context;
                const auto byte = static_cast<unsigned char>(special[0]);
                const bool plain = special.size() == 1 && byte >= 0x20 && byte < 0x7F &&
                                   byte != '"' && byte != '\\';
                EXPECT_EQ(plain_ascii_length(text), plain ? text.size() : before) << context;
            }
        }
    }
}

TEST(Utf8, IsCheckedAndRepaired) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("Prüfung 😀"));
    EXPECT_TRUE(is_valid_utf8(std::string("\0", 1)));
    EXPECT_FALSE(is_valid_utf8("\x80"));
    EXPECT_FALSE(is_valid_utf8("\xf0\x9f\x98"));
    EXPECT_FALSE(is_valid_utf8("\xed\xbf\xbf")); // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xe0\x80\x80")); // overlong
    EXPECT_EQ(valid_utf8("ok\xf0\x9f\x98!"), "ok\xef\xbf\xbd!");
    EXPECT_EQ(valid_utf8("Prüfung"), "Prüfung");
}

} // namespace
