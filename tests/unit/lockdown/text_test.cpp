/*
 * Checks the helpers that clean and compare names: Unicode lower-casing, trimming of white space
 * and a comparison that folds ASCII letters alone. Lower-casing is tried on chosen strings and
 * then on the code points one by one against the Unicode database, with utf8 building the byte
 * strings for both sides.
 */
#include "orlu/base/win32/utf16.hpp"
#include "orlu/lockdown_windows/text.hpp"
#include "unit/core/unicode_database.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

TEST(ToLower, LowerCasesBeyondAscii) {
    EXPECT_EQ(to_lower("Streamlabs OBS.EXE"), "streamlabs obs.exe");
    EXPECT_EQ(to_lower("\xC3\x84RGER.exe"), "\xC3\xA4rger.exe");                 // Ä
    EXPECT_EQ(to_lower("\xD0\x9F\xD0\xA0\xD0\x9E"), "\xD0\xBF\xD1\x80\xD0\xBE"); // ПРО
    EXPECT_EQ(to_lower("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF");                 // ΣΟ
    // The full mapping can lengthen the text: one code point of two bytes becomes "i" and a
    // combining dot, three bytes.
    EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");                                // İ
    EXPECT_EQ(to_lower("\xFF"), "\xFF");                                         // not UTF-8: kept
}

std::string utf8(const std::vector<char32_t>& text) {
    std::string out;
    for (const char32_t c : text)
        base::win32::append_utf8(out, c);
    return out;
}

TEST(ToLower, GivesTheDatabasesFullLowerCaseFormOfEveryCodePoint) {
    const orlu::testing::UnicodeDatabase database;
    ASSERT_TRUE(database.loaded());
    int differing = 0;
    for (char32_t c = 0; c < orlu::testing::UnicodeDatabase::CODE_POINTS; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue; // not text in UTF-8
        // Between two ASCII letters, so that the text takes the path of names that are not ASCII.
        const std::string lowered = to_lower("A" + utf8({c}) + "Z");
        // The "Z" also keeps a capital sigma from ending its word, where lower-casing by context
        // would give the final form.
        const std::string expected = "a" + utf8(database.lower(c)) + "z";
        // Counting goes on after the first 20 differences, which alone are named.
        if (lowered != expected && ++differing <= 20)
            ADD_FAILURE() << fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
    }
    EXPECT_EQ(differing, 0);
}

TEST(TrimWhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim_white_space(" \t Zoom.exe\r\n"), "Zoom.exe");
    EXPECT_EQ(trim_white_space("\xC2\xA0Zoom.exe\xE3\x80\x80"), "Zoom.exe");
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space("a b"), "a b");
}

TEST(EqualsIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(equals_ignoring_ascii_case("SearchHost.EXE", "searchhost.exe"));
    EXPECT_FALSE(equals_ignoring_ascii_case("SearchHost.exe", "SearchHost.ex"));
    // The second bytes, 0x84 and 0xA4, differ by 0x20 just as ASCII cases do, so folding that bit
    // in any byte would wrongly match them.
    EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));
}

} // namespace
} // namespace orlu::lockdown_windows
