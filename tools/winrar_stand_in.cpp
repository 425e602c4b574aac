// The project's stand-in for WinRAR: extracts RAR archives with the command
// lines the updater uses ("e -o+ A DEST", "x -o+ A *.exe DEST"). Messages go
// to standard error; the exit status is WinRAR's.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "tools/archiver_command.h"
#include "tools/extraction.h"

int main(int argc, char** argv) {
  // Stored names are handed to the file system as UTF-8.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(vanta::Cp1252FromUtf8(argv[i]));
  try {
    vanta::FileSystem& files = vanta::HostFileSystem();
    vanta::ArchiverInvocation invocation = vanta::ParseArchiverArguments(
        args, [&files](const std::string& arg) { return files.FolderExists(vanta::HostPath(arg).string()); });
    return vanta::ExtractArchive(files, invocation, std::cerr);
  } catch (const vanta::ArchiverUsageError& e) {
    std::cerr << "WinRAR.exe: " << vanta::Utf8FromCp1252(e.Message()) << "\n"
              << "usage: WinRAR.exe e|x [-o+|-o-] ARCHIVE [MASK...] [DESTINATION\\]\n";
    return vanta::kArchiverUsage;
  }
}
