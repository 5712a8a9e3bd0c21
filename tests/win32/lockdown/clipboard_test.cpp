// The clipboard under Wine: emptied after another process put text on it.
#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/lockdown_windows/clipboard.hpp"
#include "orlu/lockdown_windows/win32.hpp"
#include "win32_helpers.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace orlu::lockdown_windows {
namespace {

DWORD run(const std::wstring& program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + program + L"\"";
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return 1000 + GetLastError();
    const base::win32::UniqueHandle thread(process.hThread);
    const base::win32::UniqueHandle owner(process.hProcess);
    WaitForSingleObject(owner.get(), 20000);
    DWORD code = 999;
    GetExitCodeProcess(owner.get(), &code);
    return code;
}

TEST(RealClipboard, IsEmptiedAfterAnotherProcessSetIt) {
    ASSERT_EQ(run(testing::module_folder() + L"lockdown_clipboard_setter.exe"), 0u);
    ASSERT_TRUE(testing::wait_until([] { return IsClipboardFormatAvailable(CF_UNICODETEXT); }));
    const auto cleared = clear_clipboard(win32_machine());
    ASSERT_TRUE(cleared) << cleared.error().text;
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST(RealClipboard, WaitsWhileThisThreadHoldsItAndThenFails) {
    // Another window of this process holding the clipboard makes every try fail: five tries and
    // the last error in the failure.
    HWND holder = testing::make_test_window();
    ASSERT_TRUE(OpenClipboard(holder));
    std::thread other([] {
        const auto result = clear_clipboard(win32_machine());
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().text.starts_with("OpenClipboard failed 5 times: "))
            << result.error().text;
    });
    other.join();
    CloseClipboard();
    DestroyWindow(holder);
}

} // namespace
} // namespace orlu::lockdown_windows
