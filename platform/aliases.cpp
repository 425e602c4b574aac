#include "platform/aliases.h"

#include <limits>
#include <sstream>

#include "platform/file_system.h"
#include "platform/host_path.h"
#include "platform/strings.h"
#include "platform/text_encoding.h"

namespace vanta {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// An alias the configuration does not have.
AliasDatabaseError UnknownAlias(std::string_view alias) {
  return AliasDatabaseError("Unknown database. Alias: " + std::string(alias), ErrorCode::kConfiguration);
}

}  // namespace

std::vector<std::string> GetAliasParams(std::string_view alias) {
  std::filesystem::path file = Prefix() / "aliases.ini";
  // Read without blocking: a FIFO or a folder of that name is as unreadable
  // as a missing file.
  std::string content;
  if (HostFileSystem().ReadFile(file.string(), content, std::numeric_limits<std::size_t>::max()) != 0)
    throw UnknownAlias(alias);
  std::istringstream in(content);
  std::vector<std::string> params;
  bool inAlias = false, found = false;
  std::string line;
  bool firstLine = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Editors such as Notepad start a UTF-8 file with a byte-order mark.
    if (firstLine && line.starts_with(kUtf8ByteOrderMark)) line.erase(0, kUtf8ByteOrderMark.size());
    firstLine = false;
    std::string text = Cp1252FromUtf8(line);
    std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      inAlias = SameText(trimmed.substr(1, trimmed.size() - 2), alias);
      found = found || inAlias;
      continue;
    }
    if (inAlias) params.push_back(trimmed);
  }
  if (!found) throw UnknownAlias(alias);
  return params;
}

std::string ParamValue(const std::vector<std::string>& params, std::string_view name) {
  std::string prefix = std::string(name) + "=";
  for (const std::string& line : params) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

}  // namespace vanta
