#include "schema/failed_script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/secret_scrubber.h"
#include "platform/strings.h"

namespace vanta {

std::string ReplaceChar(std::string_view text, std::string_view find, std::string_view replacement) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (find.size() == 1 && find[0] == c) {
      result.append(replacement);
    } else {
      result.push_back(c);
    }
  }
  return result;
}

void ListFiles(FileSystem& files, const std::string& mask, std::vector<std::string>& names) {
  for (std::string& name : files.FindNames(mask)) names.push_back(std::move(name));
  // Case-insensitive order; names equal but for case keep a fixed order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int byText = CompareText(a, b);
    return byText != 0 ? byText < 0 : a < b;
  });
}

std::string FailedScriptFileName(DateTime now, std::string_view entry) {
  std::string name = "SCRIPT_ERRO_DT_";
  name += ReplaceChar(ShortDateString(now), "/", "-");
  name += "_HR_";
  name += ReplaceChar(LongTimeString(now), ":", "-");
  name += " ";
  name += entry;
  name += ".TXT";
  return name;
}

void InsertErrorHeader(std::vector<std::string>& lines, const std::string& message) {
  // Each line goes in at position 0, so they are listed here bottom-up.
  for (const std::string& line : {std::string(" "), std::string(".....  */"), std::string(" "), message,
                                  std::string(" "), std::string("/* ERRO: ")}) {
    lines.insert(lines.begin(), line);
  }
}

namespace {

constexpr std::string_view kOriginStart = "/* BANCO ";
constexpr std::string_view kOriginVersion = " SCRIPT ";
constexpr std::string_view kOriginEnd = " */";

std::optional<FailedScriptOrigin> ParseOriginLine(std::string_view line) {
  if (!line.starts_with(kOriginStart) || !line.ends_with(kOriginEnd)) return std::nullopt;
  line.remove_prefix(kOriginStart.size());
  line.remove_suffix(kOriginEnd.size());
  // A version never holds a blank; an alias might.
  const std::size_t split = line.rfind(kOriginVersion);
  if (split == std::string_view::npos || split == 0) return std::nullopt;
  return FailedScriptOrigin{std::string(line.substr(0, split)),
                            std::string(line.substr(split + kOriginVersion.size()))};
}

std::string EntryOfFileName(const std::string& fileName) {
  const std::size_t blank = fileName.find(' ');
  if (blank == std::string::npos) return {};
  std::string entry = fileName.substr(blank + 1);
  if (entry.size() >= 4 && SameText(entry.substr(entry.size() - 4), ".TXT")) entry.resize(entry.size() - 4);
  return entry;
}

}  // namespace

FailedScriptOrigin FindFailedScriptOrigin(const std::vector<std::string>& lines, const std::string& fileName) {
  for (const std::string& line : lines) {
    if (std::optional<FailedScriptOrigin> origin = ParseOriginLine(line)) return *origin;
  }
  return {EntryOfFileName(fileName), ""};
}

std::string FailedScriptBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

void SaveLinesToFile(FileSystem& files, const std::string& fileName, const std::vector<std::string>& lines) {
  // Whole or absent: a half-written script would block the store with a
  // text that is not the script. The error may quote a database's words:
  // the file gets no password the program knows. The script's own text is
  // kept as it is otherwise, since support finishes it from this file.
  if (const int error = files.WriteFileAtomically(fileName, WithoutKnownSecrets(FailedScriptBytes(lines)));
      error != 0) {
    throw Error(ErrorCode::kFileSystem, "Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
  }
}

std::string WriteFailedScript(FileSystem& files, std::vector<std::string>& lines, const std::string& message,
                              std::string_view entry, DateTime now) {
  InsertErrorHeader(lines, message);
  std::string fileName = FailedScriptFileName(now, entry);
  SaveLinesToFile(files, fileName, lines);
  return fileName;
}

}  // namespace vanta
