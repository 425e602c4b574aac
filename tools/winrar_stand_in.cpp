// The project's stand-in for WinRAR: extracts RAR archives with the command
// lines the updater uses ("e -o+ A DEST", "x -o+ A *.exe DEST"). Messages go
// to standard error; the exit status is WinRAR's.
#include <clocale>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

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
    vanta::ArchiverInvocation invocation = vanta::ParseArchiverArguments(args, [](const std::string& arg) {
      std::error_code error;
      return std::filesystem::is_directory(vanta::HostPath(arg), error);
    });
    return vanta::ExtractArchive(invocation, std::cerr);
  } catch (const vanta::Error& e) {
    if (e.Code() != vanta::ErrorCode::kUsage) throw;
    std::cerr << "WinRAR.exe: " << vanta::Utf8FromCp1252(e.Message()) << "\n"
              << "usage: WinRAR.exe e|x [-o+|-o-] ARCHIVE [MASK...] [DESTINATION\\]\n";
    return vanta::kArchiverUsage;
  }
}
