/*
 * Writes an installation journal as a header line followed by tab-separated name and value lines,
 * closed by an end line. It is stored as UTF-8 and held in CP1252 in memory, and is read back
 * strictly. ParseJournal refuses unknown names, wrong field counts, lines after the end, and a
 * journal lacking state, destination or staging. WriteJournal refuses fields with tabs or line
 * breaks, writes a synced temporary file and replaces the journal with it, deleting the temporary
 * on failure. ReadJournal tells a present journal apart from a readable one.
 */
#include "update/installation_journal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <sstream>

#include "platform/stop_point.h"
#include "platform/text_encoding.h"

namespace vanta {
namespace {

// The first line of a journal must equal this text exactly.
constexpr const char* kHeader = "vanta-journal\t1";
constexpr const char* kTemporaryJournal = "VantaUpdate.journal.novo";
// A journal is a few lines; anything longer is not one of ours.
constexpr std::size_t kMaxJournalBytes = 1 << 20;

// Always yields at least one field, so f[0] exists for every line: "end\t" gives "end" and an
// empty field, and a line without a tab gives the line itself.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A field holds no tab and no line break (paths never do).
bool PlainField(const std::string& value) { return value.find_first_of("\t\r\n") == std::string::npos; }

// Seventeen significant digits print any double so that parsing the text gives back the same
// value.
std::string DayNumberText(DateTime time) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", time.value);
  return text;
}

// The whole text must be a number: "12.5x" or an empty text gives nothing.
std::optional<double> ParseDayNumber(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// from_chars for an unsigned type accepts no sign, so "-1" and "+1" are refused.
std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsSha256Hex(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Writes `text` to `path` and flushes it to the disk; false on any failure.
bool WriteSynced(FileSystem& files, const std::string& path, const std::string& text) {
  int error = 0;
  std::unique_ptr<WritableFile> file = files.CreateFile(path, error);
  if (!file) return false;
  // Finish runs even after a failed write; the result is true only when both calls return 0.
  const bool written = file->Write(text.data(), text.size()) == 0;
  return file->Finish() == 0 && written;
}

}  // namespace

std::string JournalText(const InstallationJournal& journal) {
  std::string text = std::string(kHeader) + "\n";
  auto add = [&text](const char* name, const std::string& value) { text += std::string(name) + "\t" + value + "\n"; };
  add("state", journal.state == InstallationJournal::State::kStaging ? "staging" : "swapping");
  add("program", journal.program);
  add("archive", journal.archive);
  if (journal.archiveTime) add("archive-time", DayNumberText(*journal.archiveTime));
  add("backup", journal.backup);
  add("destination", journal.destination);
  add("staging", journal.staging);
  for (const StagedFileRecord& file : journal.files)
    add("file", file.path + "\t" + std::to_string(file.size) + "\t" + file.sha256);
  // The end line carries an empty value, so it splits into the two fields ParseJournal requires of
  // it.
  add("end", "");
  return Utf8FromCp1252(text);
}

std::optional<InstallationJournal> ParseJournal(const std::string& utf8) {
  std::istringstream lines(Cp1252FromUtf8(utf8));
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) return std::nullopt;
  InstallationJournal journal;
  bool ended = false, hasState = false;
  while (std::getline(lines, line)) {
    // Any line after the end line makes the text no journal.
    if (ended) return std::nullopt;
    const std::vector<std::string> f = SplitFields(line);
    const std::string& name = f[0];
    if (name == "end" && f.size() == 2) {
      ended = true;
    } else if (name == "file" && f.size() == 4) {
      const std::optional<std::uint64_t> size = ParseSize(f[2]);
      if (!size || !IsSha256Hex(f[3]) || f[1].empty()) return std::nullopt;
      journal.files.push_back({f[1], *size, f[3]});
    } else if (f.size() != 2) {
      return std::nullopt;
    } else if (name == "state" && (f[1] == "staging" || f[1] == "swapping")) {
      journal.state = f[1] == "staging" ? InstallationJournal::State::kStaging : InstallationJournal::State::kSwapping;
      hasState = true;
    } else if (name == "archive-time") {
      const std::optional<double> day = ParseDayNumber(f[1]);
      if (!day) return std::nullopt;
      journal.archiveTime = DateTime{*day};
    } else if (name == "program") {
      journal.program = f[1];
    } else if (name == "archive") {
      journal.archive = f[1];
    } else if (name == "backup") {
      journal.backup = f[1];
    } else if (name == "destination") {
      journal.destination = f[1];
    } else if (name == "staging") {
      journal.staging = f[1];
    } else {
      return std::nullopt;
    }
  }
  // Without its last line or its folders it is not a journal to act on.
  if (!ended || !hasState || journal.destination.empty() || journal.staging.empty()) return std::nullopt;
  return journal;
}

bool WriteJournal(FileSystem& files, const InstallationJournal& journal) {
  for (const std::string* value :
       {&journal.program, &journal.archive, &journal.backup, &journal.destination, &journal.staging}) {
    if (!PlainField(*value)) return false;
  }
  for (const StagedFileRecord& file : journal.files) {
    if (!PlainField(file.path)) return false;
  }
  // A failed write leaves no temporary file behind, and the journal in place is not touched before
  // the replace.
  if (!WriteSynced(files, kTemporaryJournal, JournalText(journal))) {
    files.DeleteFile(kTemporaryJournal);
    return false;
  }
  StopPoint(journal.state == InstallationJournal::State::kStaging ? "journal-write-staging" : "journal-write-swapping");
  // The rename syncs the folder: the new journal survives a power cut.
  if (files.ReplaceFile(kTemporaryJournal, kInstallationJournal) != 0) {
    files.DeleteFile(kTemporaryJournal);
    return false;
  }
  return true;
}

JournalFound ReadJournal(FileSystem& files) {
  JournalFound found;
  std::string text;
  // Reading one byte past the limit exposes an oversized file: a text of kMaxJournalBytes + 1
  // bytes leaves found.journal empty while present stays true.
  const int error = files.ReadFile(kInstallationJournal, text, kMaxJournalBytes + 1);
  // Something that is there but is no file is no journal to act on, but it
  // is there.
  found.present = error == 0 || error == kNotARegularFile;
  if (error == 0 && text.size() <= kMaxJournalBytes) found.journal = ParseJournal(text);
  return found;
}

// Deletes the temporary journal, whatever state a write left it in.
void RemoveUnfinishedJournal(FileSystem& files) { files.DeleteFile(kTemporaryJournal); }

bool RemoveJournal(FileSystem& files) {
  // Only a failed deletion returns false early. Otherwise the folder is synced, even when there
  // was no journal.
  if (files.Exists(kInstallationJournal) && !files.DeleteFile(kInstallationJournal)) return false;
  return files.SyncFolderOf(kInstallationJournal);
}

}  // namespace vanta
