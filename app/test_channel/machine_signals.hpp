#pragma once
// The end-to-end build's way to make the refusal check see a virtual machine or a remote session.
// Wine answers the firmware's values empty, so the real signals never say either there; the
// override only changes those two answers and leaves the real lockdown in place.

#include "orlu/app/lockdown_platform.hpp"
#include "orlu/base/result.hpp"

#include <optional>
#include <string_view>

namespace orlu::test_channel {

enum class MachineSignals : std::uint8_t { Real, VirtualMachine, RemoteSession };

// The environment variable that names the override.
inline constexpr std::string_view MACHINE_SIGNALS_VARIABLE = "ORLU_TEST_MACHINE_SIGNALS";

// "" (or none) is the real machine; "virtual-machine" and "remote-session" the two others.
[[nodiscard]] Result<MachineSignals> parse_machine_signals(std::optional<std::string_view> text);

// The platform `real` with its two signals replaced as `signals` says.
class OverriddenSignals final : public app::LockdownPlatform {
public:
    OverriddenSignals(app::LockdownPlatform& real, MachineSignals signals)
        : m_real(real), m_signals(signals) {}

    std::optional<bool> virtual_machine() override;
    bool remote_session() override;
    std::unique_ptr<Lockdown> make_lockdown(bool report_only) override {
        return m_real.make_lockdown(report_only);
    }

private:
    app::LockdownPlatform& m_real;
    MachineSignals m_signals;
};

// Reads the variable and installs the override over the build's own platform; a value it does not
// know is a failure, so a mistyped test cannot pass on the real signals.
[[nodiscard]] Result<void> install_machine_signals_from_environment();

} // namespace orlu::test_channel
