#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_summary.h"
#include "discovery/discovery_view.h"
#include "ftp/connection_events.h"
#include "schema/schema_engine.h"
#include "update/update_run.h"

// The views of a run without windows: what the window would show as a
// message goes to the error stream as one line; progress goes to the output
// stream, one line per fetched file (name, size, duration, rate) and, when the
// output is a terminal, a progress line (ProgressLine) redrawn in place while
// the file arrives, at most ten times a second. Texts
// arrive in Windows-1252 and leave in UTF-8. The streams belong to the caller.
namespace vanta {

// Installation discovery on the command line. A stop (the window would close
// after its message) is remembered; the schema engine is created here and
// lives as long as this view.
class ConsoleDiscoveryView : public DiscoveryView {
 public:
  // `shown` is told every message (for the run log); it may be empty.
  ConsoleDiscoveryView(std::ostream& out, std::ostream& err, std::function<void(const std::string&)> shown = {})
      : out_(out), err_(err), shown_(std::move(shown)) {}

  void ShowPlan(const UpdatePlan&) override {}
  void ShowMessage(const std::string& text) override;
  void DisableUpdateButton() override {}
  void FocusUpdateButton() override {}
  void StartCloseTimer() override { stopped_ = true; }
  void SetStatusText(const std::string&) override {}
  SchemaEngine& CreateSchemaEngine() override;
  void OpenUrl(const std::string& url) override;

  bool stopped() const { return stopped_; }
  // The engine made by CreateSchemaEngine; nullptr before.
  SchemaEngine* engine() { return engine_.get(); }

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::function<void(const std::string&)> shown_;
  bool stopped_ = false;
  std::unique_ptr<SchemaEngine> engine_;
};

// The update run on the command line: a line per fetched entry (its end
// told by the entry's next state), the live line from the transfer's
// progress, and at the end what the run did (RunSummary) and its closing
// sentence on the output stream. A preview's end is left to the caller,
// which prints the preview after the run.
class ConsoleRunView : public RunObserver {
 public:
  // `shown` is told every message (for the run log); it may be empty.
  ConsoleRunView(std::ostream& out, std::ostream& err, bool liveBar, bool preview,
                 std::function<void(const std::string&)> shown = {})
      : out_(out), err_(err), liveBar_(liveBar), preview_(preview), shown_(std::move(shown)) {}

  void FileFetched(const FetchedFile& file) override { summary_.FileFetched(file); }
  void ProgramInstalled(const InstalledProgram& program) override { summary_.ProgramInstalled(program); }
  void ScriptApplied(const AppliedScript& script) override { summary_.ScriptApplied(script); }

  void EntryStateChanged(ProgramKind kind, int entry, EntryState state) override;
  void EntryInWork(const std::string& shownName) override { entry_ = shownName; }
  void EntrySizeKnown(std::int32_t size) override { size_ = size; }
  void ShowInformation(const std::string& text) override;
  void RunFinished(const std::string& sentence) override;
  void TransferBegan(WorkMode mode, std::int64_t announced) override;
  void TransferProgressed(WorkMode mode, std::int64_t bytes) override;

 private:
  void EndOfFetch(bool fetched);

  std::ostream& out_;
  std::ostream& err_;
  bool liveBar_;
  bool preview_;
  std::function<void(const std::string&)> shown_;
  RunSummary summary_;
  std::string entry_;
  int size_ = 0;
  bool fetching_ = false;
  bool barShown_ = false;
  std::int64_t received_ = 0;
  std::int64_t expected_ = 0;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastRedraw_{};
};

// Every text of a run without a window leaves through here: `cp1252` with
// every secret the program knows hidden (a message may quote a server's or a
// database's words), in UTF-8.
std::string ConsoleText(std::string_view cp1252);

// "1.234.567 bytes em 2,4 s (502,3 KB/s)": a fetched file's figures.
std::string FetchFigures(std::int64_t bytes, std::chrono::duration<double> elapsed);

// "512 bytes", "12,5 KB", "3,4 MB" (units of 1024, a decimal comma).
std::string SizeText(std::int64_t bytes);
// "502,3 KB/s" below 1024 KB/s, "111,9 MB/s" from there on.
std::string RateText(double bytesPerSecond);
// The live line of a file that arrives: "Grupex.rar  1,2 MB de 3,4 MB
// 512,0 KB/s  faltam 4 s": the bytes done and the total (when known), the
// mean rate so far and the time left at that rate (once there is a rate;
// "faltam 2 min 5 s" from a minute on). Windows-1252, as `name`.
std::string ProgressLine(const std::string& name, std::int64_t done, std::int64_t total,
                         std::chrono::duration<double> elapsed);

}  // namespace vanta
