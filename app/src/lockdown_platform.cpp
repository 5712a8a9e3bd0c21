/*
 * Hands out the installed lockdown platform, or the build's native one while none is installed;
 * one mutex guards the pointer.
 */
#include "orlu/app/lockdown_platform.hpp"

#include <mutex>

namespace orlu::app {
namespace {
std::mutex platform_lock;
std::shared_ptr<LockdownPlatform> installed_platform;
} // namespace

LockdownPlatform* lockdown_platform() noexcept {
    std::lock_guard guard(platform_lock);
    return installed_platform ? installed_platform.get() : detail::native_lockdown_platform();
}

// Installing null brings the native platform back.
void install_lockdown_platform(std::shared_ptr<LockdownPlatform> platform) noexcept {
    std::lock_guard guard(platform_lock);
    installed_platform = std::move(platform);
}

} // namespace orlu::app
