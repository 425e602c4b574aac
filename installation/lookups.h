#pragma once

#include <string>

#include "platform/file_system.h"

// Where the archiver and the databases lie: the program folder from the
// registry, and the database file of a database alias from the alias
// configuration or, failing that, from the user's ODBC data sources.
namespace vanta {

// The base folder of the archiver (without "\winrar\winrar.exe"): the
// registry's program folder HKEY_LOCAL_MACHINE
// "\Software\Microsoft\Windows\CurrentVersion" "ProgramFilesDir" (an integer
// value as decimal text) when the archiver lies under it; else, when that
// folder contains "(X86)" (any case), the text before it, trimmed, if the
// archiver lies there; else the program folder unchanged. Raises what
// ReadRegistryValue raises. Files are tested through `files`.
std::string FindWinrarRoot(FileSystem& files);

// The value of parameter `name` of database alias `alias` (Windows-1252), at
// most 100 characters; empty when the alias or the name is empty, the alias
// is unknown or no line matches. A line matches when it begins with
// `name` + "=", or, for the name "SERVER NAME" only, with "DATABASE NAME=";
// the last matching line wins. Never raises.
std::string GetAliasParam(const std::string& alias, const std::string& name);

// The database file of `alias`: its "SERVER NAME" parameter (see above), else
// the string value "Dbname" of HKEY_CURRENT_USER
// "\Software\ODBC\ODBC.INI\<alias>", else empty. Raises only for a malformed
// user.reg (kConfiguration), never for a missing alias, key or value.
std::string AliasDatabasePath(const std::string& alias);

}  // namespace vanta
