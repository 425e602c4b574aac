#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "update/installation_journal.h"

// The staging folder of an installation: the archiver unpacks the new
// program files there, beside the installed ones (same folder, so the same
// file system), and each is then moved into place by one rename. All paths
// are Windows paths (Windows-1252); a file's path inside the staging folder
// uses "\" between folders.
namespace vanta {

// The staging folder's name inside the folder the archive is unpacked into.
inline constexpr const char* kStagingFolderName = "VantaUpdate.instalando";

// `destination` (ending in "\", as ".\" or "C:\Lumo\") + the staging folder's
// name + "\".
std::string StagingFolderFor(const std::string& destination);

// Removes whatever a cut installation left in `staging` and makes it anew,
// empty. False when it cannot be made.
bool PrepareStagingFolder(FileSystem& files, const std::string& staging);

// Every regular file under `staging` (other entries are not installed), each
// flushed to the disk with its size and SHA-256, in a stable order (by path);
// the folders are synced too. Empty when a file cannot be read or synced.
std::optional<std::vector<StagedFileRecord>> CollectStagedFiles(FileSystem& files, const std::string& staging);

// True when `path` is a regular file (not a link) of the record's size and
// SHA-256.
bool FileMatches(FileSystem& files, const std::string& path, const StagedFileRecord& record);

// True when a record's path stays inside its folder: not empty, relative, no
// drive, no "." or ".." component, no control character.
bool IsSafeStagedPath(const std::string& path);

// Makes the folders above `path` when they are missing; false on failure.
bool MakeParentFolders(FileSystem& files, const std::string& path);

// The file name part of a Windows path (after the last "\" or ":").
std::string FileNamePart(const std::string& path);

// The staged files in the order they are moved into place: the executable
// `target` first (when it cannot be replaced nothing else has changed), then
// the others in their order.
std::vector<StagedFileRecord> SwapOrder(std::vector<StagedFileRecord> files, const std::string& target);

// Where a staged file goes: the executable keeps its installed name (which
// may differ in case from the archive's), the others go to their path inside
// `destination`.
std::string InstalledPath(const std::string& target, const std::string& destination, const StagedFileRecord& file);

// Puts `backup` back over the executable `target` through a synced copy
// renamed over it (never a moment without a whole file at `target`); true
// when `target` then holds the backup's bytes. No copy is left on failure.
bool RestoreFromBackup(FileSystem& files, const std::string& target, const std::string& backup);

// Removes `staging` with everything in it and syncs its folder. False when
// something stays.
bool RemoveStagingFolder(FileSystem& files, const std::string& staging);

}  // namespace vanta
