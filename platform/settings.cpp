#include "platform/settings.h"

#include "platform/registry.h"

namespace vanta {

namespace {

const char* kSettingsDisplayKey = "HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate";

[[noreturn]] void WrongType(const std::string& name, const char* expected) {
  throw Error("Configura\xE7\xE3o " + std::string(kSettingsDisplayKey) + "\\" + name + " deve ser " + expected + ".");
}

std::optional<std::string> Text(const RegistryHive& hive, const std::string& name) {
  std::optional<RegistryData> data = hive.Value(kSettingsKey, name);
  if (!data) return std::nullopt;
  if (data->type != RegistryType::String && data->type != RegistryType::ExpandString) WrongType(name, "texto");
  return data->text;
}

void ReadText(const RegistryHive& hive, const std::string& name, std::string& target) {
  if (auto value = Text(hive, name)) target = *value;
}

}  // namespace

Settings LoadSettings() {
  RegistryHive hive = LoadHive(RegistryRoot::LocalMachine);
  Settings settings;
  settings.updateServer = Text(hive, "UpdateServer");
  if (std::optional<RegistryData> port = hive.Value(kSettingsKey, "UpdateServerPort")) {
    if (port->type != RegistryType::DWord) WrongType("UpdateServerPort", "dword");
    if (port->dword == 0 || port->dword > 65535) WrongType("UpdateServerPort", "uma porta de 1 a 65535");
    settings.updateServerPort = static_cast<std::uint16_t>(port->dword);
  }
  ReadText(hive, "FtpUser", settings.ftpUser);
  ReadText(hive, "MultiCompanyUser", settings.multiCompanyUser);
  ReadText(hive, "MultiCompanyPassword", settings.multiCompanyPassword);
  ReadText(hive, "FirebirdUser", settings.firebirdUser);
  ReadText(hive, "FirebirdPassword", settings.firebirdPassword);
  settings.catalogueUser = Text(hive, "CatalogueUser");
  settings.cataloguePassword = Text(hive, "CataloguePassword");
  ReadText(hive, "ArchiverDownloadUrl", settings.archiverDownloadUrl);
  if (std::optional<RegistryData> limit = hive.Value(kSettingsKey, "ArchiverTimeoutSeconds")) {
    if (limit->type != RegistryType::DWord) WrongType("ArchiverTimeoutSeconds", "dword");
    if (limit->dword == 0) WrongType("ArchiverTimeoutSeconds", "maior que zero");
    settings.archiverTimeoutSeconds = limit->dword;
  }
  return settings;
}

}  // namespace vanta
