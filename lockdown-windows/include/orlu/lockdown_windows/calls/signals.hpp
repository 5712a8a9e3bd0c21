#pragma once
// The machine signals' calls: system metrics, the BIOS values and the hypervisor bit.

#include <cstdint>
#include <string>
#include <vector>

namespace orlu::lockdown_windows {

// The two system metrics the remote-session test reads.
enum class SystemMetric : std::int32_t { RemoteSession = 0x1000, RemoteControl = 0x2001 };

class SignalCalls {
public:
    virtual ~SignalCalls() = default;
    virtual std::int32_t system_metric(SystemMetric metric) = 0;
    // The BIOS values that can be read, in BIOS_VALUE_NAMES order.
    virtual std::vector<std::string> read_bios_values() = 0;
    // CPUID leaf 1, bit 31 of ECX.
    virtual bool hypervisor_bit() = 0;
};

} // namespace orlu::lockdown_windows
