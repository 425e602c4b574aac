#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/settings.h"

// Who this installation is when it reports to the publisher and when a
// publication is released in waves: the store's identity and the computer's
// name. Texts are Windows-1252, as the registry holds them.
namespace vanta {

// Where Windows keeps the computer's name (HKEY_LOCAL_MACHINE), value
// kComputerNameValue. A prefix's system.reg may hold it under the current
// control set or under ControlSet001, which the current one points at.
inline constexpr const char* kComputerNameKey = "\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
inline constexpr const char* kComputerNameKeyOfSet1 = "\\SYSTEM\\ControlSet001\\Control\\ComputerName\\ComputerName";
inline constexpr const char* kComputerNameValue = "ComputerName";

// The computer's name in `machine` (a text value, not empty); none otherwise.
std::optional<std::string> RegistryComputerName(const RegistryHive& machine);

// The host's name as the operating system gives it; empty when it cannot.
std::string HostName();

// The computer's name as the prefix's registry holds it; the host's name
// when absent or when the registry cannot be read. Never raises.
std::string MachineName();

// The store's identity: the setting StoreId when set and not empty, as
// stored (its Windows-1252 bytes); otherwise the computer's name in
// `machine`; otherwise `hostName`. Never raises.
std::string StoreIdentity(const Settings& settings, const RegistryHive& machine, std::string_view hostName);

// StoreIdentity over the prefix's system.reg and this host's name. A
// registry that cannot be read counts as one without a computer name.
std::string StoreIdentity(const Settings& settings);

}  // namespace vanta
