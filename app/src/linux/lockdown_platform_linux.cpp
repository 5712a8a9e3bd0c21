#include "orlu/app/lockdown_platform.hpp"

namespace orlu::app::detail {

// The Linux build locks nothing down: its lockdown switch is off.
LockdownPlatform* native_lockdown_platform() noexcept {
    return nullptr;
}

} // namespace orlu::app::detail
