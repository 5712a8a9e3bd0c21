#include "orlu/lockdown_windows/text.hpp"

#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

TEST(ToLower, LowerCasesBeyondAscii) {
    EXPECT_EQ(to_lower("Streamlabs OBS.EXE"), "streamlabs obs.exe");
    EXPECT_EQ(to_lower("\xC3\x84RGER.exe"), "\xC3\xA4rger.exe");                 // Ä
    EXPECT_EQ(to_lower("\xD0\x9F\xD0\xA0\xD0\x9E"), "\xD0\xBF\xD1\x80\xD0\xBE"); // ПРО
    EXPECT_EQ(to_lower("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF");                 // ΣΟ
    EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");                                // İ
    EXPECT_EQ(to_lower("\xFF"), "\xFF");                                         // not UTF-8: kept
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
    EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));
}

} // namespace
} // namespace orlu::lockdown_windows
