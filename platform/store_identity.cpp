/*
 * Chooses a name for this machine. The order is the configured storeId, then the computer name
 * from the machine hive, then the host name. The hive lookup tries kComputerNameKey and then
 * kComputerNameKeyOfSet1. A system.reg that fails to load counts as an empty hive, so a bad file
 * only drops the registry step.
 */
#include "platform/store_identity.h"

#include <unistd.h>

#include <exception>

namespace vanta {

namespace {

std::optional<std::string> TextValue(const RegistryHive& hive, const char* key, const char* value) {
  const std::optional<RegistryData> data = hive.Value(key, value);
  // Empty text and any type other than String, including an expandable string, count as absent.
  if (!data || data->type != RegistryType::String || data->text.empty()) return std::nullopt;
  return data->text;
}

// The machine's hive, or an empty one when system.reg cannot be read.
RegistryHive MachineHiveOrEmpty() {
  try {
    return LoadHive(RegistryRoot::LocalMachine);
  } catch (const std::exception&) {
    // Any std::exception from loading, not just a missing file, gives an empty hive.
    return RegistryHive();
  }
}

}  // namespace

std::optional<std::string> RegistryComputerName(const RegistryHive& machine) {
  if (auto name = TextValue(machine, kComputerNameKey, kComputerNameValue)) return name;
  return TextValue(machine, kComputerNameKeyOfSet1, kComputerNameValue);
}

std::string HostName() {
  char host[256] = {};
  // Passing one byte less than the zeroed buffer keeps a terminator even when a long name is cut.
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

// HostName is called even when the registry gives a name, since value_or takes its argument
// ready-made.
std::string MachineName() { return RegistryComputerName(MachineHiveOrEmpty()).value_or(HostName()); }

std::string StoreIdentity(const Settings& settings, const RegistryHive& machine, std::string_view hostName) {
  // An empty storeId falls through to the computer name.
  if (settings.storeId && !settings.storeId->empty()) return *settings.storeId;
  return RegistryComputerName(machine).value_or(std::string(hostName));
}

std::string StoreIdentity(const Settings& settings) {
  return StoreIdentity(settings, MachineHiveOrEmpty(), HostName());
}

}  // namespace vanta
