#pragma once
// Where the shell gets its lockdown and the machine signals it refuses to run on. The Windows build
// answers with the Windows lockdown; the Linux build has none (its lockdown switch is off), and
// tests install a platform of their own.

#include "orlu/core/lockdown.hpp"

#include <memory>
#include <optional>

namespace orlu::app {

class LockdownPlatform {
public:
    virtual ~LockdownPlatform() = default;
    // Whether the machine is a virtual machine; none when nothing could tell.
    virtual std::optional<bool> virtual_machine() = 0;
    // Whether this is a remote session.
    virtual bool remote_session() = 0;
    // A new, not yet applied lockdown; `report_only` reports disallowed applications without
    // closing them.
    virtual std::unique_ptr<Lockdown> make_lockdown(bool report_only) = 0;
};

// The platform's own (none on Linux) unless a test installed one.
LockdownPlatform* lockdown_platform() noexcept;

// Installs `platform` for the rest of the process (tests); nullptr goes back to the platform's own.
void install_lockdown_platform(std::shared_ptr<LockdownPlatform> platform) noexcept;

namespace detail {
// The build's own platform: the Windows lockdown, or none.
LockdownPlatform* native_lockdown_platform() noexcept;
} // namespace detail

} // namespace orlu::app
