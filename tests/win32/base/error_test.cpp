// The text of a failed Windows call, from the system's own messages.
#include "orlu/base/win32/error.hpp"

#include <gtest/gtest.h>
#include <oleauto.h>

namespace orlu::base::win32 {
namespace {

// A Win32 code that no message table knows.
constexpr DWORD UNKNOWN_CODE = 0xFFFF;

TEST(SystemMessage, IsTheSystemsTextWithoutItsLineBreak) {
    const auto message = system_message(ERROR_ACCESS_DENIED);
    ASSERT_TRUE(message.has_value());
    EXPECT_FALSE(message->empty());
    EXPECT_NE(message->back(), '\n');
    EXPECT_NE(message->back(), '\r');
    EXPECT_FALSE(system_message(UNKNOWN_CODE).has_value());
}

TEST(Failure, NamesTheFunctionThenTheMessageAndTheCodeAsAnHresult) {
    const std::string message = system_message(ERROR_ACCESS_DENIED).value();
    EXPECT_EQ(failure("OpenProcess", ERROR_ACCESS_DENIED),
              "OpenProcess failed: " + message + " (0x80070005)");
    EXPECT_EQ(system_error(ERROR_ACCESS_DENIED), message + " (0x80070005)");
}

TEST(Failure, ShowsTheCodeAloneWhenTheSystemHasNoMessage) {
    EXPECT_EQ(failure("CreateProcessW", UNKNOWN_CODE), "CreateProcessW failed: 0x8007FFFF");
    EXPECT_EQ(system_error(0xA0001234), "0xA0001234");
}

TEST(LastFailure, ReadsTheThreadsLastError) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    const std::string message = system_message(ERROR_FILE_NOT_FOUND).value();
    EXPECT_EQ(last_failure("CreateFileW"), "CreateFileW failed: " + message + " (0x80070002)");
    SetLastError(UNKNOWN_CODE);
    EXPECT_EQ(last_error(), "0x8007FFFF");
}

TEST(SystemMessage, ReadsAModulesTableAndFallsBackToTheSystems) {
    // kernel32 has no message table of its own for this code; the system's is used.
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(system_message(ERROR_ACCESS_DENIED, kernel), system_message(ERROR_ACCESS_DENIED));
}

// Leaves `description` as the thread's COM error information, as a failed COM call does.
void leave_error_info(const wchar_t* description) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(description));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    info->Release();
    create->Release();
}

TEST(HresultFailure, ShowsTheDescriptionTheCallLeftInPlaceOfTheSystemsMessage) {
    leave_error_info(L"The web view was closed.\r\n");
    EXPECT_EQ(hresult_failure("ICoreWebView2::Navigate", static_cast<HRESULT>(0x8007139F)),
              "ICoreWebView2::Navigate failed: The web view was closed. (0x8007139F)");
    // The information was taken: the next failure shows the system's message.
    const std::string message = system_message(0x80004005).value();
    EXPECT_EQ(hresult_error(E_FAIL), message + " (0x80004005)");
}

TEST(HresultFailure, ShowsTheCodeAloneWithNeitherDescriptionNorMessage) {
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(hresult_failure("ICoreWebView2::Reload", static_cast<HRESULT>(0xA0001234)),
              "ICoreWebView2::Reload failed: 0xA0001234");
    EXPECT_FALSE(com_error_description().has_value());
}

} // namespace
} // namespace orlu::base::win32
