#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/update_run.h"

// The update run on the main window: the view over its controls, and the
// schema stage over its wait window.
namespace vanta {

class WaitWindow;
class MainWindow;

// Hands what the run tells to the main window, which paints it: the entries
// in the program rows' trees, the progress texts on the labels (the
// transfer's through its throttled progress display), the connection's
// status in the status bar.
class UpdateWindowView final : public RunObserver {
 public:
  // `window` must outlive the view.
  explicit UpdateWindowView(MainWindow& window);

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
  MainWindow& window_;
};

// The schema stage of the window: the wait window that discovery created,
// shown modally over the main window while its engine works.
class WaitWindowSchemaStage final : public SchemaStage {
 public:
  // `window` must outlive the stage.
  explicit WaitWindowSchemaStage(MainWindow& window);

  // Both raise vanta::Error when there is no wait window (discovery made
  // none, or the main window has closed and released it).
  // The catalogue connection is checked (and opened again once when the
  // server dropped it) before the password is read.
  std::string ReadStoredFtpPassword() override;
  // Shows the wait window modally; it works on `ticked` and closes itself.
  SchemaStageResult Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) override;
  // Sets the wait window engine's publication.
  void RequirePublishedScripts(const std::optional<ScriptPublication>& publication) override;
  // Over the wait window's engine, without showing the wait window.
  std::vector<DatabasePreview> Preview(const std::vector<DatabasePlan>& ticked) override;

 private:
  WaitWindow& waitWindow() const;

  MainWindow& window_;
};

}  // namespace vanta
