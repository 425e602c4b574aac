/*
 * Builds the updater's Settings from the machine hive and turns setting files into bytes. Each
 * value under kSettingsKey replaces its default only when present. Its registry type and range are
 * checked first, and a mismatch throws ConfigurationError with a Portuguese message naming the
 * full setting path. ReadSettingFile maps the errno-style result of a file read to the same kind
 * of error.
 */
#include "platform/settings.h"

#include <cerrno>
#include <limits>

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/regular_file.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"

namespace vanta {

namespace {

// Full path with the hive's name, used only in messages; lookups use kSettingsKey, which has no
// root.
const char* kSettingsDisplayKey = "HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate";

std::string SettingName(const std::string& name) {
  // The message prefix is the word for setting, the display key, a backslash and the value name.
  return "Configuração "_cp1252 + std::string(kSettingsDisplayKey) + "\\" + name;
}

// Being noreturn lets callers such as ParseTlsMode end without a return statement.
[[noreturn]] void WrongType(const std::string& name, const std::string& expected) {
  throw ConfigurationError(SettingName(name) + " deve ser " + expected + ".");
}

// Absent gives nullopt so the caller keeps its default; a DWord or binary value throws rather than
// being ignored, and an expandable string is returned unexpanded.
std::optional<std::string> Text(const RegistryHive& hive, const std::string& name) {
  std::optional<RegistryData> data = hive.Value(kSettingsKey, name);
  if (!data) return std::nullopt;
  if (data->type != RegistryType::String && data->type != RegistryType::ExpandString) WrongType(name, "texto");
  return data->text;
}

// Assigns only when the value exists, leaving the default otherwise.
void ReadText(const RegistryHive& hive, const std::string& name, std::string& target) {
  if (auto value = Text(hive, name)) target = *value;
}

void ReadSeconds(const RegistryHive& hive, const std::string& name, std::chrono::seconds& target) {
  std::optional<RegistryData> data = hive.Value(kSettingsKey, name);
  if (!data) return;
  if (data->type != RegistryType::DWord) WrongType(name, "dword");
  // Both ends are checked: 0 throws, 86400 is accepted and 86401 throws.
  if (data->dword == 0 || data->dword > static_cast<std::uint32_t>(kMaxTimeoutSeconds)) {
    WrongType(name, "um número de segundos de 1 a "_cp1252 + std::to_string(kMaxTimeoutSeconds));
  }
  target = std::chrono::seconds(data->dword);
}

// A dword of any value (`positive`: not 0).
void ReadDword(const RegistryHive& hive, const std::string& name, bool positive, std::uint32_t& target) {
  std::optional<RegistryData> data = hive.Value(kSettingsKey, name);
  if (!data) return;
  if (data->type != RegistryType::DWord) WrongType(name, "dword");
  // Only the listing limits pass positive; FtpMinRateBytesPerSecond may be 0, which accepts any
  // rate.
  if (positive && data->dword == 0) WrongType(name, "um número maior que 0"_cp1252);
  target = data->dword;
}

// A count of 0 to `most`.
void ReadCount(const RegistryHive& hive, const std::string& name, int most, int& target) {
  std::optional<RegistryData> data = hive.Value(kSettingsKey, name);
  if (!data) return;
  if (data->type != RegistryType::DWord) WrongType(name, "dword");
  // With most 10, a FtpRetries of 11 throws; the bound also makes the cast to int below exact.
  if (data->dword > static_cast<std::uint32_t>(most))
    WrongType(name, "um número de 0 a "_cp1252 + std::to_string(most));
  target = static_cast<int>(data->dword);
}

// Anything but the two words, compared with SameText, throws naming FtpTls.
FtpTlsMode ParseTlsMode(const std::string& text) {
  if (SameText(text, "off")) return FtpTlsMode::kOff;
  if (SameText(text, "required")) return FtpTlsMode::kRequired;
  WrongType("FtpTls", "\"off\" ou \"required\"");
}

}  // namespace

// The hive is loaded once; reads stop at the first bad value, so only that value is reported.
Settings LoadSettings() {
  RegistryHive hive = LoadHive(RegistryRoot::LocalMachine);
  Settings settings;
  settings.updateServer = Text(hive, "UpdateServer");
  // The range check comes before narrowing, so the cast to uint16_t never truncates.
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
  // Catalogue credentials are kept scrambled exactly as stored; optional keeps absence apart from
  // an empty text.
  settings.catalogueUser = Text(hive, "CatalogueUser");
  settings.cataloguePassword = Text(hive, "CataloguePassword");
  ReadText(hive, "ArchiverDownloadUrl", settings.archiverDownloadUrl);
  ReadSeconds(hive, "FtpConnectTimeoutSeconds", settings.ftpConnectTimeout);
  ReadSeconds(hive, "FtpReadTimeoutSeconds", settings.ftpReadTimeout);
  ReadDword(hive, "FtpMinRateBytesPerSecond", false, settings.ftpMinRateBytesPerSecond);
  ReadDword(hive, "FtpListingMaxBytes", true, settings.ftpListingMaxBytes);
  ReadDword(hive, "FtpListingMaxLines", true, settings.ftpListingMaxLines);
  ReadCount(hive, "FtpRetries", kMaxFtpRetries, settings.ftpRetries);
  ReadSeconds(hive, "SchemaLockWaitSeconds", settings.schemaLockWait);
  ReadSeconds(hive, "DatabaseLockTimeoutSeconds", settings.databaseLockTimeout);
  ReadSeconds(hive, "ArchiverTimeoutSeconds", settings.archiverTimeout);
  settings.updatePublicKey = Text(hive, "UpdatePublicKey");
  // TLS mode is parsed only when set; otherwise kOff stays.
  if (std::optional<std::string> tls = Text(hive, "FtpTls")) settings.ftpTls = ParseTlsMode(*tls);
  settings.ftpCaFile = Text(hive, "FtpCaFile");
  settings.storeId = Text(hive, "StoreId");
  return settings;
}

std::string ReadSettingFile(const std::string& name, const std::string& windowsPath) {
  std::string content;
  // No size limit is passed, so the whole file is read.
  const int error = RealFileSystem().ReadFile(windowsPath, content, std::numeric_limits<std::size_t>::max());
  if (error == 0) return content;
  const std::string what = SettingName(name) + ": " + windowsPath;
  // Checked first because kNotARegularFile is a negative code, not an errno.
  if (error == kNotARegularFile) throw ConfigurationError(what + " não é um arquivo comum."_cp1252);
  // ENOTDIR, where a part of the path is a file, is reported as missing too.
  if (error == ENOENT || error == ENOTDIR) throw ConfigurationError(what + " não existe."_cp1252);
  throw ConfigurationError(what + " não pôde ser lido. "_cp1252 + SystemErrorMessageForErrno(error));
}

}  // namespace vanta
