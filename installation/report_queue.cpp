/*
 * Serialises run reports into a tab-separated text, one report per line, parses them back, and
 * stores them in one file. Line escapes every text field and frames the record with a layout mark
 * at the front and an end mark at the back. ReadLine accepts a line only when it has exactly that
 * framing and field count. ParseReportQueue drops any line that fails, so a truncated or foreign
 * line costs only itself. ReportQueue's Load and Keep read and atomically rewrite the file through
 * the given FileSystem.
 */
#include "installation/report_queue.h"

#include <cerrno>
#include <charconv>
#include <optional>

namespace vanta {
namespace {

// The line's first field: the version of the layout that follows.
constexpr const char* kLayout = "1";
// The line's last field: a line cut short lacks it.
constexpr const char* kEnd = ".";
// One layout mark, fourteen data fields and one end mark.
constexpr std::size_t kFieldCount = 16;
// Load reads at most this many bytes (16 MiB).
constexpr std::size_t kMaxQueueBytes = 16 * 1024 * 1024;
// A NULL column; a text's own backslashes are doubled, so it never reads so.
constexpr const char* kNull = "\\N";

// Escaping tabs and newlines keeps a text from splitting its field or its line, so the field count
// stays at 16.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view field) {
  if (field == kNull) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out.push_back(field[i]);
      continue;
    }
    const char next = field[++i];
    // Any other escaped character stands for itself, so "\\\\" gives one backslash.
    out.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next);
  }
  return out;
}

// Empty fields are kept, so "a\t\tb" gives three fields and an empty line gives one.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t from = 0;;) {
    const std::size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) return fields;
    from = tab + 1;
  }
}

// Fails on empty text, a '+' sign, trailing characters or overflow.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Line(const RunReport& r) {
  const std::string fields[kFieldCount] = {kLayout,
                                           Escaped(r.id),
                                           Escaped(r.store),
                                           Escaped(r.machine),
                                           Escaped(r.folder),
                                           std::to_string(r.start),
                                           std::to_string(r.end),
                                           Escaped(r.mode),
                                           Escaped(r.result),
                                           std::to_string(r.exitStatus),
                                           r.release ? std::to_string(*r.release) : kNull,
                                           std::to_string(r.bytes),
                                           Escaped(r.programs),
                                           Escaped(r.databases),
                                           r.error ? Escaped(*r.error) : kNull,
                                           kEnd};
  std::string line;
  // Joins the fields with tabs, producing "1\t<id>\t...\t.". The check works because the first
  // field, kLayout, is never empty.
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
  return line + "\n";
}

std::optional<RunReport> ReadLine(std::string_view line) {
  const std::vector<std::string_view> f = Split(line);
  // A line cut short before its end mark either has too few fields or a last field other than ".".
  if (f.size() != kFieldCount || f[0] != kLayout || f[kFieldCount - 1] != kEnd) return std::nullopt;
  RunReport r;
  // These eight text columns cannot be NULL, so a "\N" in any of them rejects the line.
  std::optional<std::string> texts[] = {Unescaped(f[1]), Unescaped(f[2]), Unescaped(f[3]),  Unescaped(f[4]),
                                        Unescaped(f[7]), Unescaped(f[8]), Unescaped(f[12]), Unescaped(f[13])};
  for (const std::optional<std::string>& text : texts) {
    if (!text) return std::nullopt;
  }
  r.id = *texts[0];
  r.store = *texts[1];
  r.machine = *texts[2];
  r.folder = *texts[3];
  r.mode = *texts[4];
  r.result = *texts[5];
  r.programs = *texts[6];
  r.databases = *texts[7];
  // The error column can be NULL, which reads back as nullopt.
  r.error = Unescaped(f[14]);
  std::int64_t start = 0, end = 0;
  if (!ReadNumber(f[5], start) || !ReadNumber(f[6], end) || !ReadNumber(f[9], r.exitStatus) ||
      !ReadNumber(f[11], r.bytes))
    return std::nullopt;
  r.start = static_cast<std::time_t>(start);
  r.end = static_cast<std::time_t>(end);
  // An empty field here fails ReadNumber, so only "\N" means no release.
  if (f[10] != kNull) {
    std::int64_t release = 0;
    if (!ReadNumber(f[10], release)) return std::nullopt;
    r.release = release;
  }
  return r;
}

}  // namespace

std::string ReportQueueText(const std::vector<RunReport>& reports) {
  std::string text;
  for (const RunReport& report : reports) text += Line(report);
  return text;
}

std::vector<RunReport> ParseReportQueue(const std::string& text) {
  std::vector<RunReport> reports;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    // The last line needs no newline. An unreadable line is skipped instead of ending the parse.
    if (std::optional<RunReport> report = ReadLine(std::string_view(text).substr(from, end - from)))
      reports.push_back(std::move(*report));
    from = end + 1;
  }
  return reports;
}

std::vector<RunReport> ReportQueue::Load() const {
  std::string text;
  // A missing file, an unreadable file and an oversized file all read as an empty queue.
  if (files_.ReadFile(path_, text, kMaxQueueBytes) != 0) return {};
  return ParseReportQueue(text);
}

bool ReportQueue::Keep(const std::vector<RunReport>& reports) const {
  // A missing file already counts as removed.
  if (reports.empty()) return !files_.FileExists(path_) || files_.DeleteFile(path_);
  // Drops the oldest reports, for example 30 of 130, so the newest 100 are kept.
  const std::size_t skipped = reports.size() > kMaxKeptReports ? reports.size() - kMaxKeptReports : 0;
  const std::vector<RunReport> kept(reports.begin() + static_cast<std::ptrdiff_t>(skipped), reports.end());
  return files_.WriteFileAtomically(path_, ReportQueueText(kept)) == 0;
}

}  // namespace vanta
