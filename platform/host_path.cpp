#include "platform/host_path.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/strings.h"
#include "platform/text_encoding.h"

namespace vanta {

namespace fs = std::filesystem;

namespace {

bool StartsWithDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The entry of `folder` named `component`, matched without regard to case when
// the exact name is missing; empty when there is none.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& component) {
  std::error_code error;
  fs::path exact = folder / component;
  if (fs::exists(fs::symlink_status(exact, error))) return exact;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (SameText(name, component)) return folder / name;
  }
  return std::nullopt;
}

// The drive folder of the prefix that holds the current folder; the host's
// root when the current folder lies on no drive of the prefix.
fs::path CurrentDriveRoot() {
  std::error_code error;
  const fs::path drives = fs::weakly_canonical(Prefix(), error);
  const fs::path current = fs::current_path(error);
  const fs::path relative = current.lexically_relative(drives);
  if (!drives.empty() && !relative.empty() && *relative.begin() != "..") {
    const std::string drive = relative.begin()->string();
    if (drive.size() == 7 && drive.rfind("drive_", 0) == 0) return Prefix() / drive;
  }
  return "/";
}

}  // namespace

fs::path Prefix() {
  if (const char* prefix = std::getenv("VANTAUPDATE_PREFIX"); prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : ".") / ".vantaupdate";
}

fs::path HostPath(std::string_view windowsPath) {
  std::string path = Utf8FromCp1252(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  fs::path base;
  std::string_view rest = path;
  if (StartsWithDrive(path)) {
    base = Prefix() / (std::string("drive_") + static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))));
    rest.remove_prefix(2);
  } else if (!rest.empty() && rest.front() == '/') {
    base = CurrentDriveRoot();  // "\rest": the root of the current drive
  }
  bool resolving = true;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string component(rest.substr(start, end - start));
    start = end + 1;
    if (component.empty()) continue;
    if (component == "." || component == ".." || !resolving) {
      base /= component;
      continue;
    }
    if (auto found = FindEntry(base, component)) {
      base = *found;
    } else {
      base /= component;
      resolving = false;  // nothing below a missing entry can exist
    }
  }
  if (base.empty()) base = ".";
  return base;
}

std::string MapDatabaseName(std::string_view name) {
  bool local = StartsWithDrive(name) || name.substr(0, 2) == ".\\" || name.substr(0, 2) == "./";
  if (!local) return std::string(name);
  return HostPath(name).string();
}

std::string ProgramName(const fs::path& hostName) { return Cp1252FromUtf8(hostName.string()); }

}  // namespace vanta
