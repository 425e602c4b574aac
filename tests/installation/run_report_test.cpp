/*
 * Tests run reports: the queue's text format and its file, report ids, UTC date text, and the
 * RunReport that RunLog builds at Finish from the run's end and first error. Report(n) makes a
 * distinct report for each n. ReportQueueText and ParseReportQueue must round-trip, and Keep and
 * Load keep only the newest reports on disk.
 */
#include "installation/run_report.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installation/report_queue.h"
#include "installation/run_log.h"
#include "platform/file_system.h"
#include "platform/secret_scrubber.h"
#include "tests/support/temp_dir.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// n changes the store name and start time, so reports built from different numbers compare
// unequal; end is always 42 seconds after start.
RunReport Report(int n) {
  RunReport r;
  r.id = NewReportId();
  r.store = "LOJA " + std::to_string(n);
  r.machine = "CAIXA1";
  r.folder = "C:\\Lumo\\Filial";
  r.start = 1'800'000'000 + n;
  r.end = r.start + 42;
  r.mode = "sem-janela";
  r.result = "tente-denovo";
  r.exitStatus = 1;
  r.bytes = 12345;
  r.programs = "Tecelo.exe 2026-12-10 10:00";
  return r;
}

// The text must come back exactly, including CR LF, tabs, backslashes, a column whose whole text
// is \N and Windows-1252 characters. release is set on one report only.
TEST(ReportQueueTest, KeepsEveryColumnWhateverItsText) {
  RunReport odd = Report(1);
  odd.release = 42;
  odd.error = "linha 1\r\nlinha 2\tcom tab, \\N, barra \\ e ção"_cp1252;
  odd.databases = "\\N";
  RunReport noError = Report(2);
  const std::vector<RunReport> reports = {odd, noError};
  EXPECT_EQ(ParseReportQueue(ReportQueueText(reports)), reports);
  // A line cut short (a queue written by hand, or damaged) is left out.
  const std::string text = ReportQueueText(reports);
  // Half of the text ends mid-line. That cut line is dropped, and the complete noError line after
  // it is still read.
  EXPECT_EQ(ParseReportQueue(text.substr(0, text.size() / 2) + "\n" + ReportQueueText({noError})),
            std::vector<RunReport>{noError});
}

// Keeping 105 reports drops the oldest five, so the first kept is reports[5]. Keeping none deletes
// the file and leaves nothing else behind.
TEST(ReportQueueTest, KeepsTheNewestHundredAndRemovesAnEmptyQueue) {
  test::TempDir dir;
  const ReportQueue queue(RealFileSystem(), (dir.path() / kReportQueueFile).string());
  // Loading a queue whose file does not exist gives no reports rather than an error.
  EXPECT_TRUE(queue.Load().empty());
  std::vector<RunReport> reports;
  for (int n = 0; n < 105; ++n) reports.push_back(Report(n));
  ASSERT_TRUE(queue.Keep(reports));
  const std::vector<RunReport> kept = queue.Load();
  ASSERT_EQ(kept.size(), kMaxKeptReports);
  EXPECT_EQ(kept.front(), reports[5]);
  EXPECT_EQ(kept.back(), reports.back());
  ASSERT_TRUE(queue.Keep({}));
  EXPECT_FALSE(fs::exists(dir.path() / kReportQueueFile));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

// Ids are 32 lowercase hex digits, and two calls give different ids. UtcDateTimeText formats
// seconds since the Unix epoch in UTC, not in local time.
TEST(RunReportTest, IdsAreThirtyTwoRandomHexDigits) {
  const std::string a = NewReportId();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, NewReportId());
  EXPECT_EQ(UtcDateTimeText(1'800'000'000), "2027-01-15 08:00:00");
}

// How each end of a run the log records is reported; an empty result: not
// reported at all.
struct EndCase {
  const char* label;
  RunMode mode;
  std::optional<RunOutcome> outcome;
  // Used only when outcome is empty; the table leaves it {} otherwise.
  RunStop stop;
  // An empty string marks a run end that produces no report.
  const char* result;
};

// Each case uses a fresh log. A preview run is unreported even when it ends with success. Mode
// text is janela for a window run and sem-janela otherwise. Store and status come from the Finish
// arguments, not from the log.
TEST(RunReportTest, TheLogsEndGivesTheResult) {
  const EndCase cases[] = {
      {"success", RunMode::kUnattended, RunOutcome::kSuccess, {}, "sucesso"},
      {"retry", RunMode::kWindow, RunOutcome::kRetry, {}, "tente-denovo"},
      {"contact", RunMode::kUnattended, RunOutcome::kContact, {}, "contactar"},
      {"blocked", RunMode::kWindow, std::nullopt, RunStop::kBlockedByScript, "bloqueado"},
      {"already running", RunMode::kUnattended, std::nullopt, RunStop::kAlreadyRunning, "tente-denovo"},
      {"discovery stopped", RunMode::kWindow, std::nullopt, RunStop::kDiscoveryStopped, "tente-denovo"},
      {"bad configuration", RunMode::kUnattended, std::nullopt, RunStop::kBadConfiguration, "tente-denovo"},
      {"not confirmed", RunMode::kWindow, std::nullopt, RunStop::kNotConfirmed, ""},
      {"closed", RunMode::kWindow, std::nullopt, RunStop::kClosedWithoutUpdate, ""},
      {"preview", RunMode::kPreview, std::nullopt, RunStop::kPreviewDone, ""},
      {"preview with an outcome", RunMode::kPreview, RunOutcome::kSuccess, {}, ""},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    RunLog log(dir.path() / kRunLogFile);
    log.RunStarted("9.9.9", c.mode);
    if (c.outcome) {
      log.RunEnded(*c.outcome);
    } else {
      log.RunEnded(c.stop);
    }
    // Finish takes store, machine, folder and exit status, and returns nullopt for an unreported
    // end.
    const std::optional<RunReport> report = log.report().Finish("LOJA", "CAIXA1", "C:\\Lumo", 7);
    if (std::string(c.result).empty()) {
      EXPECT_FALSE(report.has_value());
      continue;
    }
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->result, c.result);
    EXPECT_EQ(report->mode, c.mode == RunMode::kWindow ? "janela" : "sem-janela");
    EXPECT_EQ(report->exitStatus, 7);
    EXPECT_EQ(report->store, "LOJA");
  }
}

// The secret is registered on the program-wide scrubber, not on this log. Only the first reported
// error is kept, with the secret masked.
TEST(RunReportTest, TheFirstErrorIsKeptWithoutItsSecrets) {
  ProgramSecrets().AddSecret("segredo-do-relatorio");
  test::TempDir dir;
  RunLog log(dir.path() / kRunLogFile);
  log.RunStarted("9.9.9", RunMode::kUnattended);
  log.MessageShown("Arquivo em uso.");
  log.ErrorReported("Falha: usuario x senha segredo-do-relatorio recusada");
  log.ErrorReported("Outro erro");
  log.RunEnded(RunOutcome::kRetry);
  const std::optional<RunReport> report = log.report().Finish("LOJA", "CAIXA1", "C:\\Lumo", 1);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->error, "Falha: usuario x senha *** recusada");

  // Without an error, the first message shown stands for it in a failed
  // run; a successful run has none.
  for (const RunOutcome outcome : {RunOutcome::kRetry, RunOutcome::kSuccess}) {
    // The same log is reused. RunStarted begins a fresh report, so the earlier error no longer
    // shows and only the message can stand in.
    log.RunStarted("9.9.9", RunMode::kWindow);
    log.MessageShown("Arquivo em uso.");
    log.RunEnded(outcome);
    const std::optional<std::string> expected =
        outcome == RunOutcome::kRetry ? std::optional<std::string>("Arquivo em uso.") : std::nullopt;
    // Dereferenced directly because both a retry and a success are reported.
    EXPECT_EQ(log.report().Finish("LOJA", "CAIXA1", "C:\\Lumo", 1)->error, expected);
  }
}

}  // namespace
}  // namespace vanta
