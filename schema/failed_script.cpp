#include "schema/failed_script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/host_path.h"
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

std::string FailedScriptBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

void SaveLinesToFile(const std::string& fileName, const std::vector<std::string>& lines) {
  // The error may quote a database's words, the script a password: the file
  // gets neither a known secret nor a password-like value.
  const std::string bytes = WithoutSecrets(FailedScriptBytes(lines));
  std::ofstream out(HostPath(fileName), std::ios::binary | std::ios::trunc);
  if (!out) {
    throw Error("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw Error("Cannot write file \"" + fileName + "\".");
}

}  // namespace vanta
