/*
 * Parses Windows .reg export text into an in-memory hive: a map from a normalised key path to a
 * map from an upper-cased value name to its typed data. Parser::Run checks the header, joins hex
 * continuation lines, and sends section lines to SectionKey and value lines to ParseValue.
 * ParseValue hands off to QuotedText, the dword reader or ParseHex; any syntax error throws a
 * configuration Error naming the file and line. RegistryHive::Load reads a file, and a missing one
 * gives an empty hive. ReadRegistryValue loads the hive again on every call and reports lookup
 * failures with codes 2 and 1012.
 */
#include "platform/registry.h"

#include <cctype>
#include <cerrno>
#include <limits>
#include <sstream>

#include "platform/file_system.h"
#include "platform/host_path.h"
#include "platform/regular_file.h"
#include "platform/strings.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {

namespace {

// Reads the whole host file into `content`; 0, or the errno of the failure.
// A name that is not a regular file (a folder, a FIFO, a device) fails at
// once as a folder does, with EISDIR.
int ReadWholeFile(const std::filesystem::path& file, std::string& content) {
  // The size limit is the largest size_t, so the whole file is read whatever its size.
  const int error = HostFileSystem().ReadFile(file.string(), content, std::numeric_limits<std::size_t>::max());
  return error == kNotARegularFile ? EISDIR : error;
}

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Key paths are stored upper-cased, without the root and without leading or
// trailing "\".
std::string NormaliseKey(std::string_view path) {
  // Only backslashes are trimmed, e.g. "\Software\Vanta\" becomes "SOFTWARE\VANTA", so lookups
  // match however the caller writes the ends and the case.
  size_t begin = 0, end = path.size();
  while (begin < end && path[begin] == '\\') ++begin;
  while (end > begin && path[end - 1] == '\\') --end;
  return UpperCase(path.substr(begin, end - begin));
}

class Parser {
 public:
  Parser(RegistryRoot root, const std::string& fileName) : root_(root), fileName_(fileName) {}

  [[noreturn]] void Fail(int line, const std::string& reason) const {
    throw Error(ErrorCode::kConfiguration, "Arquivo de registro inválido: "_cp1252 + Cp1252FromUtf8(fileName_) +
                                               ", linha " + std::to_string(line) + ": " + reason);
  }

  std::map<std::string, std::map<std::string, RegistryData>> Run(std::string_view text) {
    // A UTF-8 byte order mark is dropped so that the header compares equal.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines = Split(text);
    size_t i = 0;
    while (i < lines.size() && Trim(lines[i]).empty()) ++i;
    // Blank lines before the header are skipped and either the version 5.00 or the REGEDIT4 header
    // is accepted; the error names the first non-blank line, or one past the end when there is
    // none.
    if (i == lines.size() ||
        (Trim(lines[i]) != "Windows Registry Editor Version 5.00" && Trim(lines[i]) != "REGEDIT4")) {
      Fail(static_cast<int>(i + 1), "cabeçalho \"Windows Registry Editor Version 5.00\" ausente"_cp1252);
    }
    std::map<std::string, std::map<std::string, RegistryData>> keys;
    std::map<std::string, RegistryData>* section = nullptr;
    for (++i; i < lines.size(); ++i) {
      const int lineNumber = static_cast<int>(i + 1);
      std::string line = Trim(lines[i]);
      if (line.empty() || line[0] == ';') continue;
      // A value may continue on the next lines after a trailing "\".
      while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos && i + 1 < lines.size()) {
        line.pop_back();
        line += Trim(lines[++i]);
      }
      if (line[0] == '[') {
        // A repeated section reopens the same map, so its values merge with the earlier ones, and
        // a later value of the same name overwrites the earlier one.
        section = &keys[SectionKey(line, lineNumber)];
      } else {
        if (!section) Fail(lineNumber, "valor fora de uma chave");
        auto [name, data] = ParseValue(line, lineNumber);
        (*section)[UpperCase(name)] = std::move(data);
      }
    }
    return keys;
  }

 private:
  static std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Because of <=, a final "\n" yields one more empty line, which Run skips as blank.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(start, end - start));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      start = end + 1;
    }
    return lines;
  }

  std::string SectionKey(const std::string& line, int lineNumber) const {
    if (line.back() != ']') Fail(lineNumber, "chave sem \"]\"");
    std::string path = Cp1252FromUtf8(line.substr(1, line.size() - 2));
    std::string root = RootName(root_);
    if (!path.empty() && path[0] == '-') Fail(lineNumber, "remoção de chave não suportada"_cp1252);
    // The root must match without regard to case and be followed by "\" or nothing, so
    // "HKEY_CURRENT_USERX" is refused and the bare root yields the empty key.
    if (UpperCase(path.substr(0, root.size())) != root || (path.size() > root.size() && path[root.size()] != '\\')) {
      Fail(lineNumber, "a chave deve começar com "_cp1252 + root);
    }
    return NormaliseKey(std::string_view(path).substr(root.size()));
  }

  // Reads a quoted string starting at line[pos] == '"'; advances pos past it.
  std::string QuotedText(const std::string& line, size_t& pos, int lineNumber) const {
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
      char c = line[pos];
      if (c == '"') {
        ++pos;
        // pos now sits just past the closing quote, where ParseValue expects "=" or only blanks.
        return Cp1252FromUtf8(out);
      }
      if (c == '\\') {
        if (++pos == line.size()) break;
        c = line[pos];
        if (c != '\\' && c != '"') Fail(lineNumber, std::string("escape desconhecido \\") + c);
      }
      out += c;
    }
    Fail(lineNumber, "texto sem aspas finais");
  }

  std::vector<std::uint8_t> HexBytes(std::string_view text, int lineNumber) const {
    std::vector<std::uint8_t> bytes;
    std::string compact;
    for (char c : text) {
      if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    }
    if (compact.empty()) return bytes;
    std::stringstream in(compact);
    std::string item;
    // Each item must be exactly two hex digits, so "de,ad" gives 0xDE, 0xAD while "a" or "0ff" is
    // refused; a trailing comma adds no item.
    while (std::getline(in, item, ',')) {
      if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) ||
          !std::isxdigit(static_cast<unsigned char>(item[1]))) {
        Fail(lineNumber, "byte hexadecimal inválido \""_cp1252 + item + "\"");
      }
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(item, nullptr, 16)));
    }
    return bytes;
  }

  static std::string Utf16LeToCp1252(const std::vector<std::uint8_t>& bytes) {
    std::string utf8;
    // Units are read as little-endian byte pairs, e.g. 41,00 is U+0041; a zero unit ends the text
    // and an odd last byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char32_t unit = static_cast<char32_t>(bytes[i] | (bytes[i + 1] << 8));
      if (unit == 0) break;
      if (unit < 0x80) {
        utf8 += static_cast<char>(unit);
      } else if (unit < 0x800) {
        utf8 += static_cast<char>(0xC0 | (unit >> 6));
        utf8 += static_cast<char>(0x80 | (unit & 0x3F));
      } else {
        utf8 += static_cast<char>(0xE0 | (unit >> 12));
        utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (unit & 0x3F));
      }
    }
    return Cp1252FromUtf8(utf8);
  }

  std::pair<std::string, RegistryData> ParseValue(const std::string& line, int lineNumber) const {
    size_t pos = 0;
    std::string name;
    // "@" is the key's default value, stored under the empty name.
    if (line[0] == '@') {
      pos = 1;
    } else if (line[0] == '"') {
      name = QuotedText(line, pos, lineNumber);
    } else {
      Fail(lineNumber, "esperado \"nome\"=valor");
    }
    if (pos >= line.size() || line[pos] != '=') Fail(lineNumber, "esperado \"=\" depois do nome");
    std::string value = line.substr(pos + 1);
    RegistryData data;
    if (!value.empty() && value[0] == '"') {
      size_t at = 0;
      data.type = RegistryType::String;
      data.text = QuotedText(value, at, lineNumber);
      if (!Trim(value.substr(at)).empty()) Fail(lineNumber, "texto depois das aspas finais");
    } else if (value.rfind("dword:", 0) == 0) {
      // At most eight hex digits, so the value always fits 32 bits; "dword:0000002a" gives 42.
      std::string digits = value.substr(6);
      if (digits.empty() || digits.size() > 8 ||
          digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        Fail(lineNumber, "dword inválido"_cp1252);
      }
      data.type = RegistryType::DWord;
      data.dword = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    } else if (value.rfind("hex", 0) == 0) {
      ParseHex(value, data, lineNumber);
    } else if (value == "-") {
      Fail(lineNumber, "remoção de valor não suportada"_cp1252);
    } else {
      Fail(lineNumber, "valor inválido"_cp1252);
    }
    return {name, std::move(data)};
  }

  void ParseHex(const std::string& value, RegistryData& data, int lineNumber) const {
    size_t colon = value.find(':');
    if (colon == std::string::npos) Fail(lineNumber, "valor hexadecimal sem \":\"");
    // kind is the text between "hex" and ":", e.g. "(2)" in "hex(2):41,00,00,00", or empty for
    // plain "hex:".
    std::string kind = value.substr(3, colon - 3);
    data.bytes = HexBytes(std::string_view(value).substr(colon + 1), lineNumber);
    if (kind.empty()) {
      data.type = RegistryType::Binary;
    } else if (kind == "(2)" || kind == "(1)") {
      // Types (1) and (2) are UTF-16LE text: they are decoded into text, and the raw bytes are
      // kept as well.
      data.type = kind == "(2)" ? RegistryType::ExpandString : RegistryType::String;
      data.text = Utf16LeToCp1252(data.bytes);
    } else if (kind == "(4)" && data.bytes.size() == 4) {
      data.type = RegistryType::DWord;
      data.dword = data.bytes[0] | (data.bytes[1] << 8) | (data.bytes[2] << 16) |
                   (static_cast<std::uint32_t>(data.bytes[3]) << 24);
    } else if (kind.size() >= 3 && kind.front() == '(' && kind.back() == ')') {
      // Other numbered types keep only their raw bytes, and ReadRegistryValue reports them as
      // missing values.
      data.type = RegistryType::Other;
    } else {
      Fail(lineNumber, "tipo hexadecimal inválido \""_cp1252 + kind + "\"");
    }
  }

  RegistryRoot root_;
  std::string fileName_;
};

}  // namespace

RegistryHive RegistryHive::Parse(std::string_view text, RegistryRoot root, const std::string& fileName) {
  RegistryHive hive;
  hive.keys_ = Parser(root, fileName).Run(text);
  return hive;
}

RegistryHive RegistryHive::Load(const std::filesystem::path& file, RegistryRoot root) {
  std::string content;
  if (const int error = ReadWholeFile(file, content); error != 0) {
    // A missing hive file is an empty hive rather than an error, so a later lookup reports the key
    // as not found.
    if (error == ENOENT) return RegistryHive{};
    throw Error(
        ErrorCode::kConfiguration,
        "Não foi possível ler o arquivo \""_cp1252 + ProgramName(file) + "\". " + SystemErrorMessageForErrno(error),
        WindowsErrorCode(error));
  }
  return Parse(content, root, file.string());
}

bool RegistryHive::KeyExists(std::string_view keyPath) const {
  std::string key = NormaliseKey(keyPath);
  if (key.empty()) return true;  // the root itself
  // A key exists when it or any key below it was written.
  auto it = keys_.lower_bound(key);
  return it != keys_.end() && (it->first == key || it->first.rfind(key + "\\", 0) == 0);
}

std::optional<RegistryData> RegistryHive::Value(std::string_view keyPath, std::string_view valueName) const {
  auto key = keys_.find(NormaliseKey(keyPath));
  if (key == keys_.end()) return std::nullopt;
  auto value = key->second.find(UpperCase(valueName));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

RegistryHive LoadHive(RegistryRoot root) {
  const char* file = root == RegistryRoot::LocalMachine ? "system.reg" : "user.reg";
  return RegistryHive::Load(Prefix() / file, root);
}

RegistryValue ReadRegistryValue(RegistryRoot root, std::string_view keyPath, std::string_view valueName) {
  RegistryHive hive = LoadHive(root);
  // A missing key throws with code 2 and that code's system message, before any value is looked
  // up.
  if (!hive.KeyExists(keyPath)) throw Error(ErrorCode::kConfiguration, SystemErrorMessage(2), 2);
  std::optional<RegistryData> data = hive.Value(keyPath, valueName);
  if (data) {
    switch (data->type) {
      case RegistryType::String:
      case RegistryType::ExpandString:
        return data->text;
      case RegistryType::DWord:
        // The dword's bits are taken as signed, so 0xFFFFFFFF comes back as -1.
        return static_cast<std::int32_t>(data->dword);
      case RegistryType::Binary:
        return data->bytes;
      case RegistryType::Other:
        break;
    }
  }
  // A missing value, or one of type Other, ends here with code 1012.
  throw Error(ErrorCode::kConfiguration, SystemErrorMessage(1012), 1012);
}

std::string RegistryValueToText(const RegistryValue& value) {
  if (auto text = std::get_if<std::string>(&value)) return *text;
  if (auto number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(value);
  // Binary data comes back byte for byte as the string's characters.
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace vanta
