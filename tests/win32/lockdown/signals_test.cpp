// Machine signals, monitors and display paths under Wine.
#include "orlu/lockdown_windows/displays.hpp"
#include "orlu/lockdown_windows/signals.hpp"
#include "orlu/lockdown_windows/win32.hpp"
#include "win32_helpers.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace orlu::lockdown_windows {
namespace {

constexpr wchar_t KEY[] = L"HARDWARE\\DESCRIPTION\\System\\BIOS";

// Sets one BIOS value for the length of a test and puts the old one back.
class BiosValue {
public:
    BiosValue(const wchar_t* name, const std::wstring& value) : m_name(name) {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, KEY, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &m_key, nullptr);
        wchar_t old[256] = {};
        DWORD size = sizeof(old);
        DWORD type = 0;
        if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            m_old = std::wstring(old);
        set(value);
    }
    ~BiosValue() {
        if (m_old)
            set(*m_old);
        else
            RegDeleteValueW(m_key, m_name);
        RegCloseKey(m_key);
    }
    bool ok() const { return m_key != nullptr; }

private:
    void set(const std::wstring& value) {
        RegSetValueExW(m_key, m_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

    const wchar_t* m_name;
    HKEY m_key = nullptr;
    std::optional<std::wstring> m_old;
};

TEST(RealSignals, ReadTheBiosValuesForTheVirtualMachineTest) {
    {
        BiosValue manufacturer(L"SystemManufacturer", L"QEMU");
        ASSERT_TRUE(manufacturer.ok());
        const auto values = win32_machine().read_bios_values();
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.front(), "QEMU");
        EXPECT_EQ(virtual_machine(win32_machine()), true);
    }
    {
        BiosValue manufacturer(L"SystemManufacturer", L"Contoso Ltd.");
        BiosValue product(L"SystemProductName", L"Desk 5000");
        BiosValue vendor(L"BIOSVendor", L"Contoso BIOS");
        BiosValue board(L"BaseBoardManufacturer", L"Contoso Ltd.");
        BiosValue board_product(L"BaseBoardProduct", L"Board 1");
        EXPECT_EQ(win32_machine().read_bios_values(),
                  (std::vector<std::string>{"Contoso Ltd.", "Desk 5000", "Contoso BIOS",
                                            "Contoso Ltd.", "Board 1"}));
        EXPECT_EQ(virtual_machine(win32_machine()), false);
    }
}

TEST(RealSignals, SkipAValueTooLongForTheBuffer) {
    BiosValue manufacturer(L"SystemManufacturer", std::wstring(300, L'a'));
    const auto values = win32_machine().read_bios_values();
    EXPECT_TRUE(values.empty() || values.front() != std::string(300, 'a'));
    for (const auto& value : values)
        EXPECT_LE(value.size(), 255u);
}

TEST(RealSignals, SeeNoRemoteSession) {
    EXPECT_FALSE(remote_session(win32_machine()));
    (void)win32_machine().hypervisor_bit(); // only reported, never decides anything
}

TEST(RealDisplays, ListTheMonitorsAndTheActivePaths) {
    Machine& machine = win32_machine();
    const auto monitors = machine.monitor_rects();
    ASSERT_TRUE(monitors) << monitors.error().text();
    ASSERT_EQ(monitors->size(), 1u);
    const Rect monitor = monitors->front();
    EXPECT_EQ(monitor.right - monitor.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(monitor.bottom - monitor.top, GetSystemMetrics(SM_CYSCREEN));
    HWND window = testing::make_test_window();
    EXPECT_EQ(machine.window_monitor_rect(reinterpret_cast<WindowId>(window)), monitor);
    DestroyWindow(window);
    const auto paths = machine.active_display_paths();
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(*paths, 1u);
    EXPECT_EQ(count_displays(machine), 1u);
    EXPECT_EQ(displays_mirrored(machine), false);
}

} // namespace
} // namespace orlu::lockdown_windows
