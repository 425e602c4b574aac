#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

// Where an archive entry lands under the destination (the current folder),
// with Windows' view of names: an existing file or folder is matched without
// regard to case, so that an entry "TECELO.EXE" replaces "Tecelo.exe" instead
// of landing beside it.
namespace vanta {

// Case-insensitive equality of two UTF-8 names (Unicode letters folded as the
// C library's wide upper case does). Names that are no valid UTF-8 are equal
// only byte for byte.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// The name of the entry of `folder` (a path on `files`) equal to `name`
// without regard to case: `name` itself when that exists or nothing matches;
// otherwise the first match in the folder's order.
std::string ExistingName(FileSystem& files, const std::string& folder, const std::string& name);

struct EntryTarget {
  std::string path;   // relative to the destination, "/" separated, as messages name it
  std::string error;  // why the entry cannot be written; empty when it can
  bool ok() const { return error.empty(); }
};

// Resolves the folders of `components` (all but the last) under the
// destination folder `destination` (a path on `files`) to existing folders
// (matched without regard to case) and creates the missing ones when
// `createFolders`. Refuses a folder that is a symbolic link or no folder, so
// that nothing is ever written through a link found on disk.
EntryTarget ResolveEntryTarget(FileSystem& files, const std::string& destination,
                               const std::vector<std::string>& components, bool createFolders);

}  // namespace vanta
