#include "app/update_window_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTreeWidget>

#include "app/main_window.h"
#include "app/wait_window.h"
#include "platform/error.h"
#include "update/engine_schema_stage.h"
#include "widgets/qt_text.h"

namespace vanta {

int StateImage(EntryState state) {
  switch (state) {
    case EntryState::kCurrent:
      return 1;
    case EntryState::kFetching:
      return 3;
    case EntryState::kDiffers:
    case EntryState::kFailed:
      break;
  }
  return 4;
}

UpdateWindowView::UpdateWindowView(MainWindow& window) : window_(window) {}

void UpdateWindowView::RunStarted() {
  SetStatusLabel(" ");
  for (const ProgramKindInfo& info : ProgramKinds()) window_.programTree(info.kind)->clear();
}

void UpdateWindowView::FolderListed(ProgramKind kind, const std::vector<FolderEntry>& entries) {
  QTreeWidget* tree = window_.programTree(kind);
  tree->clear();
  for (int item = 0; item < static_cast<int>(entries.size()); ++item) {
    vanta::AddTreeItem(tree, entries[item].text);
    window_.SetItemState(tree, item, StateImage(entries[item].state));
  }
  tree->repaint();
}

void UpdateWindowView::EntryStateChanged(ProgramKind kind, int entry, EntryState state) {
  QTreeWidget* tree = window_.programTree(kind);
  window_.SetItemState(tree, entry, StateImage(state));
  tree->repaint();
}

void UpdateWindowView::EntryInWork(const std::string& shownName) { SetLabelCaption(window_.entryLabel, shownName); }

void UpdateWindowView::EntrySizeKnown(std::int32_t size) { window_.transferSize = size; }

void UpdateWindowView::ShowInformation(const std::string& text) {
  NoteShownMessage(text);
  QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), MessageBoxText(text), QMessageBox::Ok,
                  &window_);
  box.exec();
}

// The gauge back at 0 of 100, shown and repainted, then the sentence; the
// counter and the entry blank.
void UpdateWindowView::RunFinished(const std::string& sentence) {
  window_.FlushProgress();
  window_.transferGauge->SetProgress(0);
  window_.transferGauge->SetMaxValue(100);
  window_.transferGauge->setVisible(true);
  window_.transferGauge->repaint();
  SetStatusLabel(sentence);
  SetLabelCaption(window_.counterLabel, "");
  SetLabelCaption(window_.entryLabel, "");
}

void UpdateWindowView::TransferBegan(WorkMode mode, std::int64_t announced) { window_.OnWorkBegin(mode, announced); }

void UpdateWindowView::TransferProgressed(WorkMode mode, std::int64_t bytes) { window_.OnWork(mode, bytes); }

void UpdateWindowView::TransferEnded(WorkMode mode) { window_.OnWorkEnd(mode); }

void UpdateWindowView::ConnectionStatusChanged(ConnectionStatus status, const std::string& text) {
  window_.OnFtpStatus(status, text);
}

// Whatever the transfer's display holds back is written first, so the order
// of the texts holds.
void UpdateWindowView::SetStatusLabel(const std::string& text) {
  window_.FlushProgress();
  SetLabelCaption(window_.runStatusLabel, text);
}

WaitWindowSchemaStage::WaitWindowSchemaStage(MainWindow& window) : window_(window) {}

WaitWindow& WaitWindowSchemaStage::waitWindow() const {
  auto* wait = dynamic_cast<WaitWindow*>(window_.waitWindow);
  if (wait == nullptr) throw Error("A janela de verifica\xE7\xE3o de scripts n\xE3o est\xE1 dispon\xEDvel.");
  return *wait;
}

std::string WaitWindowSchemaStage::ReadStoredFtpPassword() {
  return vanta::ReadStoredFtpPassword(waitWindow().engine());
}

SchemaStageResult WaitWindowSchemaStage::Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) {
  return waitWindow().RunStage(ticked, [&events](const AppliedScript& script) { events.ScriptApplied(script); });
}

void WaitWindowSchemaStage::RequirePublishedScripts(const std::optional<ScriptPublication>& publication) {
  waitWindow().engine().publication = publication;
}

std::vector<DatabasePreview> WaitWindowSchemaStage::Preview(const std::vector<DatabasePlan>& ticked) {
  return PreviewSchema(waitWindow().engine(), ticked);
}

}  // namespace vanta
