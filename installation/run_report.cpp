/*
 * Builds the row a run reports. While the run goes, the recorder's methods add up bytes, list
 * programs and scripts, and keep the first error and the first message. Finish then turns them,
 * with the store, machine, folder and exit status, into a RunReport with a fresh random id.
 * Started must come first, because it wipes the recorder; Finish gives nothing until Ended has set
 * a non-empty result.
 */
#include "installation/run_report.h"

#include <sys/random.h>

#include <array>
#include <chrono>
#include <random>

#include "installation/run_result.h"
#include "platform/secret_scrubber.h"

namespace vanta {
namespace {

std::time_t NowSeconds() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

// The last part of a Windows or host path.
std::string_view FileNameOf(std::string_view path) {
  // Both separators count, so C:\Vanta\Tecelo.exe and /opt/x/Tecelo.exe both give Tecelo.exe; a
  // path without either is returned whole.
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Items are joined with a semicolon and a blank, with none before the first: a then b gives "a;
// b".
void Append(std::string& list, const std::string& item) { list += (list.empty() ? "" : "; ") + item; }

}  // namespace

std::string NewReportId() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked, so the loop keeps filling; an error or a zero
    // return stops it.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Without the system's source (never on Linux): the library's.
  if (filled < bytes.size()) {
    std::random_device device;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  // Each byte gives two lower-case hex digits, high nibble first: 0xA7 gives a7, so 16 bytes give
  // 32 digits.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char byte : bytes) {
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 0x0f]);
  }
  return id;
}

std::string UtcDateTimeText(std::time_t t) {
  std::tm parts{};
  // gmtime_r converts to UTC into the caller's struct, whatever the local time zone.
  gmtime_r(&t, &parts);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

void RunReportRecorder::Started(std::string_view mode, bool preview) {
  *this = RunReportRecorder();
  started_ = true;
  preview_ = preview;
  mode_ = mode;
  start_ = NowSeconds();
}

void RunReportRecorder::PublicationAccepted(std::int64_t release) { release_ = release; }

void RunReportRecorder::FileFetched(std::uint64_t size) { bytes_ += size; }

void RunReportRecorder::ProgramInstalled(std::string_view program, const std::optional<DateTime>& version) {
  std::string item(FileNameOf(program));
  if (version) item += " " + FormatDateTime("yyyy-mm-dd hh:nn", *version);
  Append(programs_, item);
}

void RunReportRecorder::ScriptApplied(std::string_view alias, std::string_view catalogueKey, std::string_view version) {
  Append(databases_, std::string(alias) + " " + std::string(catalogueKey) + " " + std::string(version));
}

void RunReportRecorder::ErrorSeen(std::string_view text) {
  // The text is scrubbed when it arrives, with the secrets known so far; an empty text never takes
  // the first place.
  if (!error_ && !text.empty()) error_ = WithoutSecrets(text);
}

void RunReportRecorder::MessageShown(std::string_view text) {
  if (!firstMessage_ && !text.empty()) firstMessage_ = WithoutSecrets(text);
}

void RunReportRecorder::Ended(std::string_view result) {
  result_ = result;
  end_ = NowSeconds();
}

std::optional<RunReport> RunReportRecorder::Finish(const std::string& store, const std::string& machine,
                                                   const std::string& folder, int exitStatus) const {
  // Gives nothing for a run that never started, for a preview, or for a run whose Ended got the
  // empty result of an unreported stop.
  if (!started_ || preview_ || result_.empty()) return std::nullopt;
  RunReport report;
  report.id = NewReportId();
  report.store = store;
  report.machine = machine;
  report.folder = folder;
  report.start = start_;
  report.end = end_;
  report.mode = mode_;
  report.result = result_;
  report.exitStatus = exitStatus;
  report.release = release_;
  report.bytes = bytes_;
  report.programs = programs_;
  report.databases = databases_;
  // Scrubbed again: a secret learnt after the error was seen is hidden too.
  if (error_) report.error = WithoutSecrets(*error_);
  // A run that waits or succeeds has no error to tell.
  const std::optional<ReportResult> result = ResultOfWord(result_);
  // The first message stands in for the error only when no error was seen and the result is not
  // success or waiting. A result word that ResultOfWord cannot read counts as a failure here.
  if (!report.error && firstMessage_ && !(result && !IsFailure(*result)))
    report.error = WithoutSecrets(*firstMessage_);
  return report;
}

}  // namespace vanta
