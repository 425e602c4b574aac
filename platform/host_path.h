#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The boundary between the program's Windows paths and the host's files.
namespace vanta {

// The folder that stands in for the Windows machine: $VANTAUPDATE_PREFIX, or
// ~/.vantaupdate when unset. Read on every call, so tests may change it.
std::filesystem::path Prefix();

// Maps a Windows path (Windows-1252) to the host: "\" becomes "/", "X:\rest"
// becomes <prefix>/drive_x/rest, "\rest" is taken from the root of the current
// drive (the prefix's drive folder that holds the current folder, or the
// host's root when the current folder lies on none), any other path without
// a drive is relative to the current folder. Each component that does not exist under its exact name is
// matched without regard to case against the folder's entries; components that
// match nothing are kept as written (so a file can still be created).
std::filesystem::path HostPath(std::string_view windowsPath);

// A Firebird database name: one that begins with a drive letter or ".\" is
// mapped like a file path (to a UTF-8 host path); any other name ("host:path",
// an absolute host path) is returned unchanged.
std::string MapDatabaseName(std::string_view name);

// A host file name as the program's Windows-1252 text.
std::string ProgramName(const std::filesystem::path& hostName);

}  // namespace vanta
