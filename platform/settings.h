#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The updater's settings: host names, user names and passwords that are not
// built into the program. Read from the registry value set
// HKEY_LOCAL_MACHINE\Software\Velmora\VantaUpdate in the prefix's system.reg.
// Passwords are kept only in memory and never logged or shown.
namespace vanta {

enum class FtpTlsMode { kOff, kRequired };

struct Settings {
  std::optional<std::string> updateServer;  // no default: the update run says so
  std::uint16_t updateServerPort = 21;
  std::string ftpUser = "ftpuser";
  std::string multiCompanyUser = "root";
  std::string multiCompanyPassword = "574168";
  std::string firebirdUser = "ROOT";
  std::string firebirdPassword = "574168";
  std::optional<std::string> catalogueUser;      // scrambled, as stored
  std::optional<std::string> cataloguePassword;  // scrambled, as stored
  std::string archiverDownloadUrl = "https://www.rarlab.com/rar/winrar-x64-701br.exe";
  // How long an installation waits for the archiver before it stops it and
  // puts the previous program back.
  std::chrono::seconds archiverTimeout{300};
  // Time limits of the update server's connections: making a connection,
  // and waiting for a reply or for the next data.
  std::chrono::seconds ftpConnectTimeout{15};
  std::chrono::seconds ftpReadTimeout{60};
  // The slowest a data transfer may be, in bytes per second, measured over
  // windows of ftpReadTimeout; 0 accepts any rate.
  std::uint32_t ftpMinRateBytesPerSecond = 1024;
  // The largest folder listing read from the update server, in bytes and in
  // lines.
  std::uint32_t ftpListingMaxBytes = 16 * 1024 * 1024;
  std::uint32_t ftpListingMaxLines = 100000;
  // How many times a run tries again a transfer that was cut (resuming it
  // when the server can), with a growing pause, before the entry fails.
  int ftpRetries = 3;
  // How long the schema stage waits for another update of the same company
  // database (on another machine) to end, and how long any statement of the
  // stage waits for a row or object that another program holds.
  std::chrono::seconds schemaLockWait{600};
  std::chrono::seconds databaseLockTimeout{30};
  // The publisher's minisign public key (the base64 line of minisign.pub).
  // When set, every fetched file needs a valid signature.
  std::optional<std::string> updatePublicKey;
  // FTP over TLS: off (plain FTP) or required (explicit TLS with a verified
  // certificate before the password is sent).
  FtpTlsMode ftpTls = FtpTlsMode::kOff;
  // A Windows path to the CA certificates that the FTP server's certificate
  // must chain to; the system's trust store when absent.
  std::optional<std::string> ftpCaFile;
  // The store's name in the publisher's reports and waves (StoreIdentity);
  // the computer's name when absent.
  std::optional<std::string> storeId;
};

// The largest time limit a setting may give, in seconds (one day).
inline constexpr int kMaxTimeoutSeconds = 86400;
// The most FtpRetries may be.
inline constexpr int kMaxFtpRetries = 10;

inline constexpr const char* kSettingsKey = "\\Software\\Velmora\\VantaUpdate";

// Reads the settings; absent values keep their defaults. Raises
// an Error (kConfiguration) for a malformed system.reg and ConfigurationError naming the
// value when a value has the wrong type, the port is out of range, a time
// limit is not 1 to kMaxTimeoutSeconds, a listing limit is 0, FtpRetries is not
// 0 to kMaxFtpRetries, or FtpTls is neither "off" nor
// "required" (any case).
Settings LoadSettings();

// The bytes of the file that setting `name` names by the Windows path
// `windowsPath` (mapped with HostPath). The file is read only when it is a
// regular file, and never blocks: a FIFO, a folder, a device, a missing or
// unreadable file raises ConfigurationError naming the setting and the file.
std::string ReadSettingFile(const std::string& name, const std::string& windowsPath);

}  // namespace vanta
