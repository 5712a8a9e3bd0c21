#include "orlu/core/text.hpp"

#include <gtest/gtest.h>
#include <string>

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
