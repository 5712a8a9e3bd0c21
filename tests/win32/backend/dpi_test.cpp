// Logical sizes at 96 and 144 DPI under Wine. Wine takes the DPI from the user's LogPixels
// setting when a process starts, so the test sets it and runs its own program again as the child
// that measures. The setting is the whole prefix's: this test runs alone (RUN_SERIAL) and puts the
// old value back.
#include "win32_app.hpp"

#include <cstdlib>

namespace framework::testing {
namespace {

constexpr wchar_t DESKTOP_KEY[] = L"Control Panel\\Desktop";
constexpr wchar_t LOG_PIXELS[] = L"LogPixels";

// The user's LogPixels for as long as it lives; the old value (or none) afterwards.
class LogPixelsSetting {
public:
    explicit LogPixelsSetting(DWORD dpi) {
        DWORD size = sizeof(m_old);
        m_had = RegGetValueW(HKEY_CURRENT_USER, DESKTOP_KEY, LOG_PIXELS, RRF_RT_REG_DWORD, nullptr,
                             &m_old, &size) == ERROR_SUCCESS;
        m_set = RegSetKeyValueW(HKEY_CURRENT_USER, DESKTOP_KEY, LOG_PIXELS, REG_DWORD, &dpi,
                                sizeof(dpi)) == ERROR_SUCCESS;
    }
    ~LogPixelsSetting() {
        if (m_had)
            RegSetKeyValueW(HKEY_CURRENT_USER, DESKTOP_KEY, LOG_PIXELS, REG_DWORD, &m_old,
                            sizeof(m_old));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, DESKTOP_KEY, LOG_PIXELS);
    }
    LogPixelsSetting(const LogPixelsSetting&) = delete;
    LogPixelsSetting& operator=(const LogPixelsSetting&) = delete;
    [[nodiscard]] bool set() const { return m_set; }

private:
    DWORD m_old = 0;
    bool m_had = false;
    bool m_set = false;
};

// Runs this program's child test with the expected DPI; answers its exit code.
DWORD run_child(DWORD dpi) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(path) + L"\" --gtest_filter=Win32DpiChild.*";
    SetEnvironmentVariableW(L"FRAMEWORK_TEST_DPI", std::to_wstring(dpi).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(L"FRAMEWORK_TEST_DPI", nullptr);
    if (!started)
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(child.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(child.hProcess, &code);
    else
        TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return code;
}

TEST(Win32Dpi, InnerSizesAreLogicalPixelsAt96And144Dpi) {
    for (const DWORD dpi : {DWORD{96}, DWORD{144}}) {
        SCOPED_TRACE(dpi);
        LogPixelsSetting setting(dpi);
        ASSERT_TRUE(setting.set());
        EXPECT_EQ(run_child(dpi), 0u) << "the child measured otherwise; its output is above";
    }
}

// The child: run by the test above with FRAMEWORK_TEST_DPI set, skipped otherwise.
TEST(Win32DpiChild, MeasuresTheClientAreaInPhysicalPixels) {
    const char* expected_text = std::getenv("FRAMEWORK_TEST_DPI");
    if (!expected_text)
        GTEST_SKIP() << "run by Win32Dpi with a DPI set";
    const UINT expected = static_cast<UINT>(std::atoi(expected_text));
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        WebviewWindowBuilder builder(app, "main", WebviewUrl::app("index.html"));
        builder.title("DPI").inner_size(400, 300).center();
        auto window = harness.open(builder);
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
                  DPI_AWARENESS_PER_MONITOR_AWARE);
        ASSERT_EQ(GetDpiForWindow(hwnd), expected);
        RECT client = client_rect(hwnd);
        EXPECT_EQ(client.right, MulDiv(400, static_cast<int>(expected), 96));
        EXPECT_EQ(client.bottom, MulDiv(300, static_cast<int>(expected), 96));
        ASSERT_TRUE(window->set_inner_size(LogicalSize{200, 100}));
        client = client_rect(hwnd);
        EXPECT_EQ(client.right, MulDiv(200, static_cast<int>(expected), 96));
        EXPECT_EQ(client.bottom, MulDiv(100, static_cast<int>(expected), 96));
        // The engine's window follows the client area.
        auto* stand_in = harness.stand_in(*window);
        ASSERT_NE(stand_in, nullptr);
        EXPECT_TRUE(same_rect(client_rect(stand_in->child_window()), client));
    });
}

} // namespace
} // namespace framework::testing
