// list_open_descriptors FILE
// Writes the numbers of this process's open descriptors to FILE, separated by
// blanks, in increasing order: what a started program inherited.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::set<int> open;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 1;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    int fd = std::atoi(name.c_str());
    if (fd != ::dirfd(dir)) open.insert(fd);
  }
  ::closedir(dir);
  std::string text;
  for (int fd : open) text += (text.empty() ? "" : " ") + std::to_string(fd);
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fputs(text.c_str(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
