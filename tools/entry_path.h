#pragma once

#include <string>
#include <string_view>
#include <vector>

// Checks the paths stored in an archive before anything is written: an entry
// may only land inside the destination folder.
namespace vanta {

struct EntryPath {
  std::vector<std::string> components;  // without "." and empty pieces
  std::string refusal;                  // why the entry is refused; empty when accepted
  bool accepted() const { return refusal.empty(); }
};

// Splits an entry's stored path at "/" and "\" (archives made on Windows use
// "\"). Refuses absolute paths ("/x", "\x", "C:x", "C:\x"), any ".." component
// and a path that names nothing.
EntryPath SplitEntryPath(std::string_view stored);

// True when a symbolic link placed `depth` folders below the destination and
// pointing at `target` stays inside the destination.
bool LinkTargetStaysInside(size_t depth, std::string_view target);

}  // namespace vanta
