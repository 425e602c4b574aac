// make_rar4 ARCHIVE ENTRY=FILE...
// Writes a RAR 4 archive of stored entries: each ENTRY (its stored path, "\"
// separating folders) takes the contents of FILE. Used to build the demo
// installation's update server.
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tools/rar4_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_rar4 ARCHIVE ENTRY=FILE...\n");
    return 2;
  }
  vanta::FileSystem& files = vanta::HostFileSystem();
  std::vector<vanta::RarEntry> entries;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::fprintf(stderr, "make_rar4: expected ENTRY=FILE, got %s\n", argv[i]);
      return 2;
    }
    std::string data;
    if (files.ReadFile(arg.substr(equals + 1), data, std::numeric_limits<std::size_t>::max()) != 0) {
      std::fprintf(stderr, "make_rar4: cannot read %s\n", arg.substr(equals + 1).c_str());
      return 1;
    }
    entries.push_back({arg.substr(0, equals), data});
  }
  try {
    vanta::WriteRar4(files, argv[1], entries);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_rar4: %s\n", error.what());
    return 1;
  }
  return 0;
}
