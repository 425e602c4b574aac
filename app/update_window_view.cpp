/*
 * Passes each run event from the worker thread to the main window's thread as a lambda through
 * WindowThreadCalls. Every lambda captures its arguments by value, so nothing points into the
 * worker's stack once Post returns. Only ShowInformation uses Call and waits for the box to close.
 * Transfer counts share one LatestProgress with the posted lambdas: a transfer number, raised at
 * each begin and end, marks older posts stale. WaitWindowSchemaStage sends each stage call to the
 * wait window or its engine, and raises Error when there is no wait window.
 */
#include "app/update_window_view.h"

#include <QMessageBox>

#include "app/main_window.h"
#include "app/wait_window.h"
#include "app/window_thread_calls.h"
#include "platform/error.h"
#include "platform/windows_1252_literal.h"
#include "update/engine_schema_stage.h"
#include "widgets/qt_text.h"

namespace vanta {

UpdateWindowView::UpdateWindowView(MainWindow& window, WindowThreadCalls& calls, const CancelToken& cancel)
    : window_(&window), calls_(calls), cancel_(cancel) {}

void UpdateWindowView::RunStarted() {
  calls_.Post([window = window_] { window->ShowRunStarted(); });
}

void UpdateWindowView::FolderListed(ProgramKind kind, const std::vector<FolderEntry>& entries) {
  calls_.Post([window = window_, kind, entries] { window->ShowFolder(kind, entries); });
}

void UpdateWindowView::EntryStateChanged(ProgramKind kind, int entry, EntryState state) {
  calls_.Post([window = window_, kind, entry, state] { window->ShowEntryState(kind, entry, state); });
}

void UpdateWindowView::EntryInWork(const std::string& shownName) {
  calls_.Post([window = window_, shownName] { window->ShowEntryInWork(shownName); });
}

void UpdateWindowView::EntrySizeKnown(std::int32_t size) {
  calls_.Post([window = window_, size] { window->ShowEntrySize(size); });
}

// Call, not Post: the worker stays blocked until the user closes the box, so the run cannot go on
// past an unread message.
void UpdateWindowView::ShowInformation(const std::string& text) {
  calls_.Call([window = window_, text] {
    NoteShownMessage(text);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), MessageBoxText(text), QMessageBox::Ok,
                    window);
    box.exec();
  });
}

void UpdateWindowView::RunFinished(const std::string& sentence) {
  calls_.Post([window = window_, sentence] { window->ShowRunFinished(sentence); });
}

// The new number makes any progress lambda still queued from the last transfer drop its count.
// Clearing queued lets the first count of the next transfer post again. Both TransferBegan and
// TransferEnded call this, so a count queued before OnWorkEnd is never painted after it.
void UpdateWindowView::NextTransfer() {
  const std::lock_guard<std::mutex> held(progress_->lock);
  ++progress_->transfer;
  progress_->queued = false;
}

void UpdateWindowView::TransferBegan(WorkMode mode, std::int64_t announced) {
  NextTransfer();
  calls_.Post([window = window_, mode, announced] { window->OnWorkBegin(mode, announced); });
}

// The window takes the latest count when it gets to it; counts that arrive
// meanwhile only replace it.
void UpdateWindowView::TransferProgressed(WorkMode mode, std::int64_t bytes) {
  // Raises on the worker thread, so a cancelled run stops at the next count of a transfer under
  // way.
  cancel_.ThrowIfCancelled();
  unsigned transfer = 0;
  {
    const std::lock_guard<std::mutex> held(progress_->lock);
    progress_->mode = mode;
    progress_->bytes = bytes;
    // A post is already pending and will read these newer values when it runs. Counts 100, 200 and
    // 300 arriving before the window thread gets to it make one post, and the window shows 300.
    if (progress_->queued) return;
    progress_->queued = true;
    transfer = progress_->transfer;
  }
  // The lambda holds its own shared_ptr, so the shared state outlives the view for as long as the
  // post is queued.
  calls_.Post([window = window_, latest = progress_, transfer] {
    WorkMode mode = wmRead;
    std::int64_t bytes = 0;
    {
      const std::lock_guard<std::mutex> held(latest->lock);
      // The transfer began or ended after this post was made, so its count is stale.
      if (latest->transfer != transfer) return;
      // Cleared under the lock before the paint, so a count that arrives during OnWork queues a
      // fresh post.
      latest->queued = false;
      mode = latest->mode;
      bytes = latest->bytes;
    }
    window->OnWork(mode, bytes);
  });
}

void UpdateWindowView::TransferEnded(WorkMode mode) {
  NextTransfer();
  calls_.Post([window = window_, mode] { window->OnWorkEnd(mode); });
}

void UpdateWindowView::ConnectionStatusChanged(ConnectionStatus status, const std::string& text) {
  calls_.Post([window = window_, status, text] { window->OnFtpStatus(status, text); });
}

WaitWindowSchemaStage::WaitWindowSchemaStage(WaitWindow* waitWindow) : waitWindow_(waitWindow) {}

WaitWindow& WaitWindowSchemaStage::waitWindow() const {
  if (waitWindow_ == nullptr) throw Error("A janela de verificação de scripts não está disponível."_cp1252);
  return *waitWindow_;
}

std::string WaitWindowSchemaStage::ReadStoredFtpPassword() {
  return vanta::ReadStoredFtpPassword(waitWindow().engine());
}

SchemaStageResult WaitWindowSchemaStage::Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) {
  // Capturing `events` by reference holds only because RunStage returns after the engine is done
  // with the callback.
  return waitWindow().RunStage(ticked, [&events](const AppliedScript& script) { events.ScriptApplied(script); });
}

void WaitWindowSchemaStage::RequirePublishedScripts(const std::optional<ScriptPublication>& publication) {
  waitWindow().engine().publication = publication;
}

std::vector<DatabasePreview> WaitWindowSchemaStage::Preview(const std::vector<DatabasePlan>& ticked) {
  return PreviewSchema(waitWindow().engine(), ticked);
}

}  // namespace vanta
