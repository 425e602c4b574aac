#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cancel_token.h"
#include "update/update_run.h"

// The update run on the main window, from the run's worker thread: the view
// that hands what the run tells to the window, and the schema stage over
// its wait window.
namespace vanta {

class MainWindow;
class WaitWindow;
class WindowThreadCalls;

// Hands what the run tells, by meaning, to the main window's thread, which
// paints it: the entries in the program rows' trees, the progress texts on
// the labels, the connection's status in the status bar. Calls return at
// once, except ShowInformation, which waits until the user has closed its
// box. The transfer's progress is coalesced: the window gets the latest
// count, never a queue of stale ones. Once `cancel` is set the progress
// calls raise CancelledError (platform/error.h).
class UpdateWindowView final : public RunObserver {
 public:
  // `window`, `calls` and `cancel` must outlive the view.
  UpdateWindowView(MainWindow& window, WindowThreadCalls& calls, const CancelToken& cancel);

  void RunStarted() override;
  void FolderListed(ProgramKind kind, const std::vector<FolderEntry>& entries) override;
  void EntryStateChanged(ProgramKind kind, int entry, EntryState state) override;
  void EntryInWork(const std::string& shownName) override;
  void EntrySizeKnown(std::int32_t size) override;
  // A message box with the information icon, caption "Information" and OK.
  void ShowInformation(const std::string& text) override;
  void RunFinished(const std::string& sentence) override;
  void TransferBegan(WorkMode mode, std::int64_t announced) override;
  void TransferProgressed(WorkMode mode, std::int64_t bytes) override;
  void TransferEnded(WorkMode mode) override;
  void ConnectionStatusChanged(ConnectionStatus status, const std::string& text) override;

 private:
  // The latest count of the transfer under way, and whether the window has
  // yet to take it. A new transfer makes counts of the last one stale.
  struct LatestProgress {
    std::mutex lock;
    unsigned transfer = 0;
    WorkMode mode = wmRead;
    std::int64_t bytes = 0;
    bool queued = false;
  };
  void NextTransfer();

  MainWindow* window_;
  WindowThreadCalls& calls_;
  const CancelToken& cancel_;
  std::shared_ptr<LatestProgress> progress_ = std::make_shared<LatestProgress>();
};

// The schema stage of the window, used on the run's worker thread: the wait
// window that discovery created shows the work its engine does.
class WaitWindowSchemaStage final : public SchemaStage {
 public:
  // `waitWindow` (nullptr: discovery made none) must outlive the stage.
  explicit WaitWindowSchemaStage(WaitWindow* waitWindow);

  // Both raise vanta::Error when there is no wait window.
  // The catalogue connection is checked (and opened again once when the
  // server dropped it) before the password is read.
  std::string ReadStoredFtpPassword() override;
  // Shows the wait window while its engine works on `ticked`
  // (WaitWindow::RunStage).
  SchemaStageResult Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) override;
  // Sets the wait window engine's publication.
  void RequirePublishedScripts(const std::optional<ScriptPublication>& publication) override;
  // Over the wait window's engine, without showing the wait window.
  std::vector<DatabasePreview> Preview(const std::vector<DatabasePlan>& ticked) override;

 private:
  WaitWindow& waitWindow() const;

  WaitWindow* waitWindow_;
};

}  // namespace vanta
