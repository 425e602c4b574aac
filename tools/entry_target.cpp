/*
 * Maps an entry's components to a path under the destination, reusing existing names that differ
 * only in case. SameNameIgnoringCase compares upper-cased wide strings decoded with the C library.
 * ExistingName tries the exact name first and then scans the folder's listing. ResolveEntryTarget
 * walks the folder components, checks or creates each one, and builds the "/"-separated relative
 * path from the spellings found on disk.
 */
#include "tools/entry_target.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "tools/staged_file.h"

namespace vanta {

namespace {

std::optional<std::wstring> UpperWide(const std::string& utf8) {
  std::wstring wide;
  std::mbstate_t state{};
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    wchar_t c = 0;
    // The result -1 means an invalid sequence, -2 one cut short at the end, and 0 an embedded NUL.
    // Each makes the comparison fall back to byte equality.
    size_t used = std::mbrtowc(&c, p, static_cast<size_t>(end - p), &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) return std::nullopt;
    wide += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    p += used;
  }
  return wide;
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // Equal bytes need no conversion. This is also the only way two names that do not decode can be
  // equal.
  if (a == b) return true;
  std::optional<std::wstring> wa = UpperWide(a), wb = UpperWide(b);
  return wa && wb && *wa == *wb;
}

std::string ExistingName(FileSystem& files, const std::string& folder, const std::string& name) {
  // When the exact name exists, the folder is not listed at all.
  if (files.KindOf(InFolder(folder, name)) != EntryKind::kNone) return name;
  std::vector<std::string> names;
  // The destination's root is named by an empty string, so "." is listed in its place.
  files.ListNames(folder.empty() ? "." : folder, names);
  for (const std::string& candidate : names) {
    if (SameNameIgnoringCase(candidate, name)) return candidate;
  }
  return name;
}

EntryTarget ResolveEntryTarget(FileSystem& files, const std::string& destination,
                               const std::vector<std::string>& components, bool createFolders) {
  EntryTarget target;
  std::string folder;
  auto onDisk = [&](const std::string& path) { return InFolder(destination, path); };
  // Every component but the last is a folder. The last one is resolved after the loop without
  // being checked or created.
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    std::string next = Child(folder, ExistingName(files, onDisk(folder), components[i]));
    const EntryKind kind = files.KindOf(onDisk(next));
    if (kind == EntryKind::kNone) {
      // When folders may not be created, a missing one reports ENOENT. EEXIST is tolerated for a
      // folder that appeared between the check and the creation.
      const int error = createFolders ? files.CreateFolder(onDisk(next)) : ENOENT;
      if (error != 0 && error != EEXIST) {
        target.error = "cannot create folder " + next + ": " + std::strerror(error);
        return target;
      }
    } else if (kind == EntryKind::kLink) {
      target.error = "the folder " + next + " is a symbolic link";
      return target;
    } else if (kind != EntryKind::kFolder) {
      target.error = next + " is not a folder";
      return target;
    }
    // The on-disk spelling is kept, so entry "DATA/x.txt" over an existing "data" gives
    // "data/x.txt".
    folder = next;
  }
  target.path = Child(folder, ExistingName(files, onDisk(folder), components.back()));
  return target;
}

}  // namespace vanta
