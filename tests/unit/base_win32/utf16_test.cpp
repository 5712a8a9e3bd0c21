#include "orlu/base/win32/utf16.hpp"

#include <gtest/gtest.h>

namespace orlu::base::win32 {
namespace {

TEST(Utf16Conversion, RoundTripsEveryPlane) {
    // ASCII, two-, three- and four-byte sequences, and the highest scalar value.
    const std::string texts[] = {"",
                                 "Default",
                                 "Zo\xC3\xB6m",
                                 "\xE2\x82\xAC 5",
                                 "\xF0\x9F\x98\x80",
                                 "a\xF4\x8F\xBF\xBFz",
                                 "\xEF\xBF\xBF\xED\x9F\xBF\xEE\x80\x80"};
    for (const auto& text : texts) {
        const std::u16string units = utf16_from_utf8(text);
        EXPECT_EQ(utf8_from_utf16(units), text);
        EXPECT_EQ(utf8_from_utf16_strict(units), text);
    }
    EXPECT_EQ(utf16_from_utf8("Zo\xC3\xB6m"), u"Zo\u00F6m");
    EXPECT_EQ(utf16_from_utf8("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
}

TEST(Utf16Conversion, ReplacesUnpairedSurrogatesOrRefusesThemWhenStrict) {
    struct Case {
        std::u16string units;
        std::string replaced;
    };
    const Case cases[] = {
        {{u'a', 0xD800, u'b', 0xD83D, 0xDE00},
         "a\xEF\xBF\xBD"
         "b\xF0\x9F\x98\x80"},
        {{0xDC00, u'x'}, "\xEF\xBF\xBDx"}, // a low surrogate first
        {{u'x', 0xD83D}, "x\xEF\xBF\xBD"}, // a high surrogate last
        {{0xD83D, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_from_utf16(c.units), c.replaced);
        EXPECT_FALSE(utf8_from_utf16_strict(c.units).has_value());
    }
}

TEST(Utf16Conversion, ReplacesEachInvalidUtf8ByteWithOneReplacementCharacter) {
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},                               // cut short at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // an overlong slash
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xE2\x82"
         "x",
         u"\uFFFD\uFFFDx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16_from_utf8(c.bytes), c.units) << testing::PrintToString(c.bytes);
}

} // namespace
} // namespace orlu::base::win32
