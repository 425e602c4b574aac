/*
 * Splits the paths stored in an archive into components and judges whether they stay inside the
 * destination. Both checks share Pieces and IsAbsolute. SplitEntryPath refuses absolute, climbing
 * and empty paths, and LinkTargetStaysInside tracks the folder depth along a link's target.
 */
#include "tools/entry_path.h"

#include <cctype>

namespace vanta {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> Pieces(std::string_view path) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The loop runs up to and including size(): "a//b/" gives "a", "", "b", "", and "" gives one
  // empty piece. Callers drop the empty pieces.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    pieces.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool IsAbsolute(std::string_view path) {
  if (!path.empty() && IsSeparator(path[0])) return true;
  // A letter followed by a colon counts as a drive, with or without a separator.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

}  // namespace

EntryPath SplitEntryPath(std::string_view stored) {
  EntryPath result;
  if (IsAbsolute(stored)) {
    result.refusal = "its path is absolute";
    return result;
  }
  for (std::string& piece : Pieces(stored)) {
    if (piece == "..") {
      // A refused result carries no partial components.
      result.components.clear();
      result.refusal = "its path climbs out of the destination";
      return result;
    }
    if (!piece.empty() && piece != ".") result.components.push_back(std::move(piece));
  }
  if (result.components.empty()) result.refusal = "its path names nothing";
  return result;
}

// At depth 1, "../x" goes to 0 and back to 1 and stays inside. "../../x" fails at the second "..",
// where the depth is already 0.
bool LinkTargetStaysInside(size_t depth, std::string_view target) {
  if (target.empty() || IsAbsolute(target)) return false;
  for (const std::string& piece : Pieces(target)) {
    if (piece == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!piece.empty() && piece != ".") {
      ++depth;
    }
  }
  return true;
}

}  // namespace vanta
