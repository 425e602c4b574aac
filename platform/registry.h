#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"

// A read-only registry read from the prefix's system.reg (HKEY_LOCAL_MACHINE)
// and user.reg (HKEY_CURRENT_USER), in the registry editor's export format.
namespace vanta {

enum class RegistryRoot { LocalMachine, CurrentUser };

enum class RegistryType { String, ExpandString, DWord, Binary, Other };

struct RegistryData {
  RegistryType type = RegistryType::Other;
  std::string text;                 // String, ExpandString (Windows-1252)
  std::uint32_t dword = 0;          // DWord
  std::vector<std::uint8_t> bytes;  // Binary and Other
};

using RegistryValue = std::variant<std::string, std::int32_t, std::vector<std::uint8_t>>;

class RegistryHive {
 public:
  // Parses registry export text (UTF-8). `root` is the root every section
  // must name; `fileName` appears in error messages. A malformed text raises
  // vanta::Error (kConfiguration) naming the file and the line.
  static RegistryHive Parse(std::string_view text, RegistryRoot root, const std::string& fileName);
  // Reads and parses a file; a missing file is an empty hive. A file that
  // exists but cannot be read (a folder of that name, no permission) raises
  // an Error (kConfiguration) naming the file and the system's reason, with
  // the Windows system code of that reason as detail.
  static RegistryHive Load(const std::filesystem::path& file, RegistryRoot root);

  // Key paths are compared without regard to case; a leading "\" is the root.
  bool KeyExists(std::string_view keyPath) const;
  // Empty when the key or the value does not exist. "" names the default value.
  std::optional<RegistryData> Value(std::string_view keyPath, std::string_view valueName) const;

 private:
  // Upper-cased key path without leading/trailing "\" -> upper-cased value name -> data.
  std::map<std::string, std::map<std::string, RegistryData>> keys_;
};

// The hive of a root, read from the current prefix on every call.
RegistryHive LoadHive(RegistryRoot root);

// Reads a value as text, integer or bytes (an expandable string unexpanded).
// Raises an Error (kConfiguration) with the text and detail of system code 2
// when the key cannot be opened, and of code 1012 when the value is absent
// or of another type.
RegistryValue ReadRegistryValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName);

// The value as text: a string as is, an integer as decimal text, bytes as
// their characters.
std::string RegistryValueToText(const RegistryValue& value);

}  // namespace vanta
