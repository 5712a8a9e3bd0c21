#include "orlu/base/win32/error_text.hpp"

#include <gtest/gtest.h>

namespace orlu::base::win32 {
namespace {

TEST(ErrorText, ShowsTheMessageAndTheCodeInUpperCaseHex) {
    EXPECT_EQ(error_text("Access is denied.\r\n", 0x80070005), "Access is denied. (0x80070005)");
    EXPECT_EQ(error_text("Class already exists.", 0x80070582),
              "Class already exists. (0x80070582)");
    EXPECT_EQ(error_text("Unspecified error \t", 0x80004005), "Unspecified error (0x80004005)");
}

TEST(ErrorText, ShowsTheCodeAloneWithoutAMessage) {
    EXPECT_EQ(error_text(std::nullopt, 0x8000000A), "0x8000000A");
    EXPECT_EQ(error_text("", 0xABCDEF01), "0xABCDEF01");
    EXPECT_EQ(error_text("\r\n", 0x1), "0x00000001");
}

TEST(CallFailed, PutsTheFunctionsNameBeforeTheError) {
    EXPECT_EQ(call_failed("OpenClipboard", "Access is denied. (0x80070005)"),
              "OpenClipboard failed: Access is denied. (0x80070005)");
    EXPECT_EQ(call_failed("CreateProcessW", "0x8007FFFF"), "CreateProcessW failed: 0x8007FFFF");
}

TEST(HresultFromWin32, PutsWin32CodesIntoTheWin32Facility) {
    EXPECT_EQ(hresult_from_win32(5), 0x80070005u);
    EXPECT_EQ(hresult_from_win32(1410), 0x80070582u);
    EXPECT_EQ(hresult_from_win32(0x12345), 0x80072345u);
    EXPECT_EQ(hresult_from_win32(0), 0u);
    EXPECT_EQ(hresult_from_win32(0x80004005), 0x80004005u);
}

} // namespace
} // namespace orlu::base::win32
