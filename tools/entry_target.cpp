#include "tools/entry_target.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <optional>

namespace vanta {

namespace {

std::optional<std::wstring> UpperWide(const std::string& utf8) {
  std::wstring wide;
  std::mbstate_t state{};
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    wchar_t c = 0;
    size_t used = std::mbrtowc(&c, p, static_cast<size_t>(end - p), &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) return std::nullopt;
    wide += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    p += used;
  }
  return wide;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

std::string Child(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::optional<std::wstring> wa = UpperWide(a), wb = UpperWide(b);
  return wa && wb && *wa == *wb;
}

std::string ExistingName(const std::string& folder, const std::string& name) {
  struct stat st {};
  if (::lstat(Child(folder, name).c_str(), &st) == 0) return name;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return name;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string candidate = entry->d_name;
    if (candidate != "." && candidate != ".." && SameNameIgnoringCase(candidate, name)) return candidate;
  }
  return name;
}

EntryTarget ResolveEntryTarget(const std::vector<std::string>& components, bool createFolders) {
  EntryTarget target;
  std::string folder;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    std::string next = Child(folder, ExistingName(folder, components[i]));
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      if (!createFolders || (::mkdir(next.c_str(), 0777) != 0 && errno != EEXIST)) {
        target.error = "cannot create folder " + next + ": " + std::strerror(errno);
        return target;
      }
    } else if (S_ISLNK(st.st_mode)) {
      target.error = "the folder " + next + " is a symbolic link";
      return target;
    } else if (!S_ISDIR(st.st_mode)) {
      target.error = next + " is not a folder";
      return target;
    }
    folder = next;
  }
  target.path = Child(folder, ExistingName(folder, components.back()));
  return target;
}

}  // namespace vanta
