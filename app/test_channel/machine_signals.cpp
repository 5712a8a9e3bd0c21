/*
 * Replaces one of two machine answers with a fixed true when an environment variable asks for it,
 * and forwards the rest to the platform that was in place before. Without an override nothing is
 * installed.
 */
#include "machine_signals.hpp"

#include <cstdlib>
#include <memory>
#include <string>

namespace orlu::test_channel {

Result<MachineSignals> parse_machine_signals(std::optional<std::string_view> text) {
    if (!text || text->empty())
        return MachineSignals::Real;
    if (*text == "virtual-machine")
        return MachineSignals::VirtualMachine;
    if (*text == "remote-session")
        return MachineSignals::RemoteSession;
    return make_error(std::string(MACHINE_SIGNALS_VARIABLE) + " is neither virtual-machine nor " +
                      "remote-session: " + std::string(*text));
}

// With RemoteSession chosen this still gives the real answer, which may be empty.
std::optional<bool> OverriddenSignals::virtual_machine() {
    if (m_signals == MachineSignals::VirtualMachine)
        return true;
    return m_real.virtual_machine();
}

bool OverriddenSignals::remote_session() {
    if (m_signals == MachineSignals::RemoteSession)
        return true;
    return m_real.remote_session();
}

Result<void> install_machine_signals_from_environment() {
    const char* value = std::getenv(std::string(MACHINE_SIGNALS_VARIABLE).c_str());
    const MachineSignals signals = ORLU_TRY(
        parse_machine_signals(value ? std::optional<std::string_view>(value) : std::nullopt));
    if (signals == MachineSignals::Real)
        return {};
    app::LockdownPlatform* real = app::lockdown_platform();
    if (real == nullptr)
        return make_error("this build has no lockdown platform to override");
    // The override keeps a reference to the real platform, not ownership, so that object has to
    // outlive it.
    app::install_lockdown_platform(std::make_shared<OverriddenSignals>(*real, signals));
    return {};
}

} // namespace orlu::test_channel
