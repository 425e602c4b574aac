#include "publish/lumo_tree.h"

#include <algorithm>
#include <system_error>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"
#include "update/update_run.h"

namespace vanta {
namespace {

[[noreturn]] void FolderUnreadable(const std::filesystem::path& folder, const std::error_code& error) {
  throw Error(ErrorCode::kFileSystem,
              "A pasta " + ProgramName(folder) + " não pôde ser lida: "_cp1252 + error.message() + ".", error.value());
}

std::vector<LumoFile> FilesOf(const std::filesystem::path& lumo, const std::string& folder) {
  const std::filesystem::path path = lumo / folder;
  std::error_code error;
  if (!std::filesystem::is_directory(path, error))
    throw Error(ErrorCode::kFileSystem, "Falta a pasta " + ProgramName(path) + " (toda loja entra nela).");
  std::vector<LumoFile> files;
  std::filesystem::directory_iterator entries(path, error);
  if (error) FolderUnreadable(path, error);
  for (const std::filesystem::directory_entry& entry : entries) {
    if (!entry.is_regular_file(error)) continue;
    const std::uintmax_t size = entry.file_size(error);
    if (error) FolderUnreadable(path, error);
    files.push_back({folder, entry.path().filename().string(), entry.path(), size});
  }
  std::sort(files.begin(), files.end(), [](const LumoFile& a, const LumoFile& b) { return a.name < b.name; });
  return files;
}

}  // namespace

std::vector<LumoFile> ListLumoFiles(const std::filesystem::path& lumo) {
  std::vector<LumoFile> files;
  for (const ProgramKindInfo& kind : ProgramKinds()) {
    std::vector<LumoFile> folder = FilesOf(lumo, kind.folder);
    files.insert(files.end(), folder.begin(), folder.end());
  }
  return files;
}

}  // namespace vanta
