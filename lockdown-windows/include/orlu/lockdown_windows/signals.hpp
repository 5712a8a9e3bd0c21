#pragma once
// The facts about the machine that decide whether a sitting may run: a remote session, a virtual
// machine (from the BIOS values) and, reported only, the hypervisor bit.

#include "orlu/lockdown_windows/calls/signals.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlu::lockdown_windows {

inline constexpr std::string_view BIOS_KEY = "HARDWARE\\DESCRIPTION\\System\\BIOS";
inline constexpr std::array<std::string_view, 5> BIOS_VALUE_NAMES = {
    "SystemManufacturer", "SystemProductName", "BIOSVendor", "BaseBoardManufacturer",
    "BaseBoardProduct"};
inline constexpr std::array<std::string_view, 13> VIRTUAL_MACHINE_WORDS = {"virtual machine",
                                                                           "vmware",
                                                                           "virtualbox",
                                                                           "innotek",
                                                                           "qemu",
                                                                           "kvm",
                                                                           "xen",
                                                                           "parallels",
                                                                           "bochs",
                                                                           "bhyve",
                                                                           "openstack",
                                                                           "amazon ec2",
                                                                           "google compute engine"};
// The buffer each BIOS value is read into, in bytes.
inline constexpr std::uint32_t BIOS_BUFFER_BYTES = 512;

// SM_REMOTESESSION, else SM_REMOTECONTROL (asked only when the first is zero).
bool remote_session(SignalCalls& machine);
// None when no BIOS value can be read.
std::optional<bool> virtual_machine(SignalCalls& machine);

// The word match over the values that could be read.
std::optional<bool> virtual_machine_from(const std::vector<std::string>& values);
// A value as RegGetValueW left it: the returned size in bytes halved, less the terminating NUL,
// at most 256 units.
std::string bios_value_from_buffer(std::u16string_view buffer, std::uint32_t size_bytes);

} // namespace orlu::lockdown_windows
