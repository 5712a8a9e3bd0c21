#include "orlu/lockdown_windows/text.hpp"

#include <gtest/gtest.h>

namespace orlu::lockdown_windows {
namespace {

TEST(SystemErrorText, ShowsTheMessageAndTheCodeInUpperCaseHex) {
    EXPECT_EQ(system_error_text("Access is denied.\r\n", 0x80070005),
              "Access is denied. (0x80070005)");
    EXPECT_EQ(system_error_text("Class already exists.", 0x80070582),
              "Class already exists. (0x80070582)");
}

TEST(SystemErrorText, ShowsTheCodeAloneWithoutAMessage) {
    EXPECT_EQ(system_error_text(std::nullopt, 0x8000000A), "0x8000000A");
    EXPECT_EQ(system_error_text("\r\n", 0x1), "0x00000001");
}

TEST(HresultFromWin32, PutsWin32CodesIntoTheWin32Facility) {
    EXPECT_EQ(hresult_from_win32(5), 0x80070005u);
    EXPECT_EQ(hresult_from_win32(1410), 0x80070582u);
    EXPECT_EQ(hresult_from_win32(0), 0u);
    EXPECT_EQ(hresult_from_win32(0x80004005), 0x80004005u);
}

TEST(Utf16Conversion, ReplacesUnpairedSurrogatesOrRefusesThemWhenStrict) {
    const std::u16string text = {u'a', 0xD800, u'b', 0xD83D, 0xDE00};
    EXPECT_EQ(utf8_from_utf16(text), "a\xEF\xBF\xBD"
                                     "b\xF0\x9F\x98\x80");
    EXPECT_FALSE(utf8_from_utf16_strict(text).has_value());
    EXPECT_EQ(utf8_from_utf16_strict(u"Default").value(), "Default");
    EXPECT_EQ(utf16_from_utf8("Zo\xC3\xB6m"), u"Zo\u00F6m");
}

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
