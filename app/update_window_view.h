#pragma once

#include <string>
#include <vector>

#include "update/update_run.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;

// The update run on the main window: the view over its controls.
namespace vanta {

class WaitWindow;
class MainWindow;

class UpdateWindowView final : public UpdateRunView {
 public:
  // `window` must outlive the view.
  explicit UpdateWindowView(MainWindow& window);

  bool StatusLabelIsGreen(ProgramKind kind) override;
  std::string StatusLabelCaption(ProgramKind kind) override;
  void SetMemoLines(ProgramKind kind, const std::vector<std::string>& lines) override;
  void RepaintMemo(ProgramKind kind) override;
  void ClearTree(ProgramKind kind) override;
  void AddTreeItem(ProgramKind kind, const std::string& text) override;
  void SetTreeItemState(ProgramKind kind, int item, int stateIndex) override;
  void RepaintTree(ProgramKind kind) override;
  void SetStatusLabel(const std::string& text) override;
  void SetCounterLabel(const std::string& text) override;
  void SetLabel3(const std::string& text) override;
  // A message box with the information icon, caption "Information" and OK.
  void ShowInformation(const std::string& text) override;
  void ResetGauge() override;
  // Both raise vanta::Error when there is no wait window (discovery made
  // none, or the main window has closed and released it).
  std::string ReadStoredFtpPassword() override;
  int ShowAguarde() override;
  int Tag() override;
  void SetTag(int tag) override;
  void SetTransferSize(int size) override;
  std::string WinrarRoot() override;

 private:
  QLabel* StatusLabel(ProgramKind kind) const;
  QTreeWidget* Tree(ProgramKind kind) const;
  QPlainTextEdit* Memo(ProgramKind kind) const;
  WaitWindow& waitWindow() const;

  MainWindow& window_;
};

}  // namespace vanta
