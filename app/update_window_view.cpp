#include "app/update_window_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include "app/main_window.h"
#include "app/wait_window.h"
#include "platform/error.h"
#include "update/engine_schema_stage.h"
#include "widgets/qt_text.h"

namespace vanta {

UpdateWindowView::UpdateWindowView(MainWindow& window) : window_(window) {}

void UpdateWindowView::SetListingLines(ProgramKind kind, const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  window_.listingMemo(kind)->setPlainText(QtText(text));
}

void UpdateWindowView::RepaintListing(ProgramKind kind) { window_.listingMemo(kind)->repaint(); }

void UpdateWindowView::ClearTree(ProgramKind kind) { window_.programTree(kind)->clear(); }

void UpdateWindowView::AddTreeItem(ProgramKind kind, const std::string& text) {
  vanta::AddTreeItem(window_.programTree(kind), text);
}

void UpdateWindowView::SetTreeItemState(ProgramKind kind, int item, int stateIndex) {
  window_.SetItemState(window_.programTree(kind), item, stateIndex);
}

void UpdateWindowView::RepaintTree(ProgramKind kind) { window_.programTree(kind)->repaint(); }

void UpdateWindowView::SetStatusLabel(const std::string& text) {
  window_.FlushProgress();
  SetLabelCaption(window_.runStatusLabel, text);
}

void UpdateWindowView::SetCounterLabel(const std::string& text) {
  window_.FlushProgress();
  SetLabelCaption(window_.counterLabel, text);
}

void UpdateWindowView::SetEntryLabel(const std::string& text) { SetLabelCaption(window_.entryLabel, text); }

void UpdateWindowView::ShowInformation(const std::string& text) {
  NoteShownMessage(text);
  QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), MessageBoxText(text), QMessageBox::Ok,
                  &window_);
  box.exec();
}

void UpdateWindowView::ResetGauge() {
  window_.FlushProgress();
  window_.transferGauge->SetProgress(0);
  window_.transferGauge->SetMaxValue(100);
  window_.transferGauge->setVisible(true);
  window_.transferGauge->repaint();
}

void UpdateWindowView::SetTransferSize(int size) { window_.transferSize = size; }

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

std::vector<DatabasePreview> WaitWindowSchemaStage::Preview(const std::vector<DatabasePlan>& ticked) {
  return PreviewSchema(waitWindow().engine(), ticked);
}

}  // namespace vanta
