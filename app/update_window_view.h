#pragma once

#include <string>
#include <vector>

#include "update/update_run.h"

// The update run on the main window: the view over its controls, and the
// schema stage over its wait window.
namespace vanta {

class WaitWindow;
class MainWindow;

class UpdateWindowView final : public UpdateRunView {
 public:
  // `window` must outlive the view.
  explicit UpdateWindowView(MainWindow& window);

  void SetListingLines(ProgramKind kind, const std::vector<std::string>& lines) override;
  void RepaintListing(ProgramKind kind) override;
  void ClearTree(ProgramKind kind) override;
  void AddTreeItem(ProgramKind kind, const std::string& text) override;
  void SetTreeItemState(ProgramKind kind, int item, int stateIndex) override;
  void RepaintTree(ProgramKind kind) override;
  void SetStatusLabel(const std::string& text) override;
  void SetCounterLabel(const std::string& text) override;
  void SetEntryLabel(const std::string& text) override;
  // A message box with the information icon, caption "Information" and OK.
  void ShowInformation(const std::string& text) override;
  void ResetGauge() override;
  void SetTransferSize(int size) override;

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
  // Over the wait window's engine, without showing the wait window.
  std::vector<DatabasePreview> Preview(const std::vector<DatabasePlan>& ticked) override;

 private:
  WaitWindow& waitWindow() const;

  MainWindow& window_;
};

}  // namespace vanta
