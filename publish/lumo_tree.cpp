/*
 * Lists the files stores fetch, one program folder at a time in ProgramKinds order. For each
 * folder, FilesOf lists the names, reads each entry's size and time, and sorts the entries by
 * name. The lists are then joined. A missing or unreadable folder, or an entry whose size or time
 * cannot be read, throws, so no partial listing is ever returned.
 */
#include "publish/lumo_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"
#include "update/update_run.h"

namespace vanta {
namespace {

[[noreturn]] void FolderUnreadable(const std::filesystem::path& folder, int error) {
  throw Error(ErrorCode::kFileSystem,
              "A pasta " + ProgramName(folder) + " não pôde ser lida: "_cp1252 + std::strerror(error) + ".", error);
}

std::vector<LumoFile> FilesOf(FileSystem& disk, const std::filesystem::path& lumo, const std::string& folder) {
  const std::filesystem::path path = lumo / folder;
  std::vector<std::string> names;
  const int error = disk.ListFiles(path.string(), names);
  // A missing folder, or a path that is not a folder, gets its own message instead of the errno
  // text.
  if (error == ENOENT || error == ENOTDIR)
    throw Error(ErrorCode::kFileSystem, "Falta a pasta " + ProgramName(path) + " (toda loja entra nela).");
  if (error != 0) FolderUnreadable(path, error);
  std::vector<LumoFile> files;
  for (const std::string& name : names) {
    const std::optional<std::int64_t> size = disk.FileSize((path / name).string());
    const std::optional<DateTime> modified = disk.FileAge((path / name).string());
    // An entry whose size or time cannot be read, such as one removed after listing, is reported
    // against the folder as ENOENT.
    if (!size || !modified) FolderUnreadable(path, ENOENT);
    files.push_back({folder, name, path / name, static_cast<std::uintmax_t>(*size), *modified});
  }
  std::sort(files.begin(), files.end(), [](const LumoFile& a, const LumoFile& b) { return a.name < b.name; });
  return files;
}

}  // namespace

std::vector<LumoFile> ListLumoFiles(FileSystem& disk, const std::filesystem::path& lumo) {
  std::vector<LumoFile> files;
  for (const ProgramKindInfo& kind : ProgramKinds()) {
    std::vector<LumoFile> folder = FilesOf(disk, lumo, kind.folder);
    files.insert(files.end(), folder.begin(), folder.end());
  }
  return files;
}

}  // namespace vanta
