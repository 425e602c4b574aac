#include "app/update_window_view.h"

#include <QMessageBox>

#include "app/main_window.h"
#include "app/wait_window.h"
#include "platform/error.h"
#include "update/engine_schema_stage.h"
#include "widgets/qt_text.h"

namespace vanta {

UpdateWindowView::UpdateWindowView(MainWindow& window) : window_(window) {}

void UpdateWindowView::RunStarted() { window_.ShowRunStarted(); }

void UpdateWindowView::FolderListed(ProgramKind kind, const std::vector<FolderEntry>& entries) {
  window_.ShowFolder(kind, entries);
}

void UpdateWindowView::EntryStateChanged(ProgramKind kind, int entry, EntryState state) {
  window_.ShowEntryState(kind, entry, state);
}

void UpdateWindowView::EntryInWork(const std::string& shownName) { window_.ShowEntryInWork(shownName); }

void UpdateWindowView::EntrySizeKnown(std::int32_t size) { window_.transferSize = size; }

void UpdateWindowView::ShowInformation(const std::string& text) {
  NoteShownMessage(text);
  QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), MessageBoxText(text), QMessageBox::Ok,
                  &window_);
  box.exec();
}

void UpdateWindowView::RunFinished(const std::string& sentence) { window_.ShowRunFinished(sentence); }

void UpdateWindowView::TransferBegan(WorkMode mode, std::int64_t announced) { window_.OnWorkBegin(mode, announced); }

void UpdateWindowView::TransferProgressed(WorkMode mode, std::int64_t bytes) { window_.OnWork(mode, bytes); }

void UpdateWindowView::TransferEnded(WorkMode mode) { window_.OnWorkEnd(mode); }

void UpdateWindowView::ConnectionStatusChanged(ConnectionStatus status, const std::string& text) {
  window_.OnFtpStatus(status, text);
}

WaitWindowSchemaStage::WaitWindowSchemaStage(MainWindow& window) : window_(window) {}

WaitWindow& WaitWindowSchemaStage::waitWindow() const {
  WaitWindow* wait = window_.waitWindow();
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
