#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_system.h"

// The update server's folder tree as the publisher keeps it: the folder
// "lumo" with the five program folders that every store walks (grupex,
// matriz, filiais, fabrica, folha). A store fetches the plain files of those
// folders; sub-folders (grupex's Arquivos_dlls and NFe) are never fetched.
namespace vanta {

// One file a store may fetch.
struct LumoFile {
  std::string folder;  // one of the five program folders
  std::string name;    // the file's name in it
  std::filesystem::path path;
  std::uintmax_t size = 0;
  // The file's time on the disk (what an FTP listing shows of it).
  DateTime modified{};
};

// The plain files (symbolic links followed) of the five folders under
// `lumo` (a host path read through `files`), folder by folder in the stores' order, by name within a folder.
// Raises vanta::Error naming the folder when one of the five is missing or
// cannot be read.
std::vector<LumoFile> ListLumoFiles(FileSystem& files, const std::filesystem::path& lumo);

}  // namespace vanta
