/*
 * Locates the archiver's base folder and the database file behind a database alias. FindWinrarRoot
 * tests two candidate folders derived from the registry's program folder. GetAliasParam scans the
 * alias's parameter lines and keeps the last match. AliasDatabasePath tries that parameter first
 * and falls back to the user's ODBC registry entry.
 */
#include "installation/lookups.h"

#include <exception>
#include <vector>

#include "platform/aliases.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// Appended straight to the folder text, so the folder must come without a trailing backslash.
constexpr const char* kArchiver = "\\winrar\\winrar.exe";
constexpr int kMaxParamLength = 100;

}  // namespace

std::string FindWinrarRoot(FileSystem& files) {
  const std::string programFolder = RegistryValueToText(ReadRegistryValue(
      RegistryRoot::LocalMachine, "\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"));
  if (files.FileExists(programFolder + kArchiver)) return programFolder;
  // Pos and Copy count from 1, and Pos gives 0 when the text is absent. For "C:\Program Files
  // (X86)", Pos is 18. Copy then takes 17 characters, which Trim turns into "C:\Program Files".
  const int x86 = Pos("(X86)", UpperCase(programFolder));
  if (x86 > 0) {
    const std::string native = Trim(Copy(programFolder, 1, x86 - 1));
    if (files.FileExists(native + kArchiver)) return native;
  }
  // If neither folder holds the archiver, the registry's folder is still returned.
  return programFolder;
}

std::string GetAliasParam(const std::string& alias, const std::string& name) {
  std::string value;
  if (alias.empty() || name.empty()) return value;
  try {
    const std::vector<std::string> lines = GetAliasParams(alias);
    const std::string prefix = name + "=";
    const std::string databaseName = "DATABASE NAME=";
    for (const std::string& line : lines) {
      // When `name` is "DATABASE NAME" itself, prefix equals databaseName, so that name is also
      // read through this branch.
      if (Copy(line, 1, static_cast<int>(databaseName.size())) == databaseName &&
          (name == "SERVER NAME" || prefix == databaseName)) {
        // Position 15 is the first character after the 14 characters of "DATABASE NAME=".
        value = Copy(line, 15, kMaxParamLength);
      } else if (Copy(line, 1, static_cast<int>(prefix.size())) == prefix) {
        // Skips `name` and its "=", because Copy counts from 1. The loop does not stop, so a later
        // match overwrites this one.
        value = Copy(line, static_cast<int>(name.size()) + 2, kMaxParamLength);
      }
    }
  } catch (const std::exception&) {
    // An unknown alias or an unreadable configuration: what was found so far.
  }
  return value;
}

std::string AliasDatabasePath(const std::string& alias) {
  std::string path = GetAliasParam(alias, "SERVER NAME");
  if (!path.empty()) return path;
  const RegistryHive hive = LoadHive(RegistryRoot::CurrentUser);
  const std::optional<RegistryData> dbname = hive.Value("\\Software\\ODBC\\ODBC.INI\\" + alias, "Dbname");
  // Other value types, such as a number, leave the path empty.
  if (dbname && (dbname->type == RegistryType::String || dbname->type == RegistryType::ExpandString)) {
    path = dbname->text;
  }
  return path;
}

}  // namespace vanta
