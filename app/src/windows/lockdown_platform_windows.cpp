/*
 * Implements the lockdown platform for Windows by forwarding each question to lockdown_windows,
 * passing it the machine from win32_machine() on every call, so the class keeps no state of its
 * own.
 */
#include "orlu/app/lockdown_platform.hpp"
#include "orlu/lockdown_windows/lockdown.hpp"
#include "orlu/lockdown_windows/signals.hpp"
#include "orlu/lockdown_windows/win32.hpp"

namespace orlu::app::detail {
namespace {

class WindowsPlatform final : public LockdownPlatform {
public:
    std::optional<bool> virtual_machine() override {
        return lockdown_windows::virtual_machine(lockdown_windows::win32_machine());
    }
    bool remote_session() override {
        return lockdown_windows::remote_session(lockdown_windows::win32_machine());
    }
    std::unique_ptr<Lockdown> make_lockdown(bool report_only) override {
        return std::make_unique<lockdown_windows::WindowsLockdown>(
            lockdown_windows::win32_machine(),
            report_only ? lockdown_windows::ReportOnly::Yes : lockdown_windows::ReportOnly::No);
    }
};

} // namespace

// The function-local static is built at the first call and lives until exit; callers get a
// borrowed pointer and must not delete it.
LockdownPlatform* native_lockdown_platform() noexcept {
    static WindowsPlatform platform;
    return &platform;
}

} // namespace orlu::app::detail
