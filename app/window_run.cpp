#include "app/window_run.h"

#include <functional>

#include "app/main_window.h"
#include "app/update_window_view.h"
#include "app/window_thread_calls.h"
#include "platform/settings.h"
#include "update/run_log_events.h"
#include "update/run_preview.h"
#include "update/update_run.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// While the run works, the client's waits end at its first keep-alive after
// the user left.
class CancellableTransfers {
 public:
  CancellableTransfers(FtpClient& ftp, const CancelToken& cancel) : ftp_(ftp) {
    ftp_.KeepAlive = [&cancel] { cancel.ThrowIfCancelled(); };
  }
  ~CancellableTransfers() { ftp_.KeepAlive = {}; }
  CancellableTransfers(const CancellableTransfers&) = delete;
  CancellableTransfers& operator=(const CancellableTransfers&) = delete;

 private:
  FtpClient& ftp_;
};

WindowRunResult RunOrPreview(const WindowRunRequest& request, FtpClient& ftp, RunObserver& view,
                             WindowThreadCalls& calls, MainWindow& window, const CancelToken& cancel) {
  WaitWindowSchemaStage schemaStage(request.waitWindow);
  std::optional<RunLogEvents> logEvents;
  if (request.log != nullptr) logEvents.emplace(*request.log);
  LoggedRunObserver observer(view, logEvents ? &*logEvents : nullptr);
  // The installation's message boxes are the window's, and the run waits for
  // them; the archiver runs on this thread while the window paints.
  const UpdateRunServices services{LoadSettings, RealInstallationServices([&calls, &window](const std::string& text) {
                                     calls.Call([&window, text] { ShowMessage(text, &window); });
                                   })};
  WindowRunResult result;
  if (request.preview) {
    result.previewLines = PreviewLines(PreviewUpdate(request.plan, observer, schemaStage, ftp, services, cancel));
  } else {
    result.outcome = RunUpdate(request.plan, observer, schemaStage, ftp, services, cancel);
  }
  return result;
}

}  // namespace

WindowRunResult RunForWindow(const WindowRunRequest& request, FtpClient& ftp, MainWindow& window,
                             WindowThreadCalls& calls, const CancelToken& cancel) {
  UpdateWindowView view(window, calls, cancel);
  try {
    const CancellableTransfers cancellable(ftp, cancel);
    return RunOrPreview(request, ftp, view, calls, window, cancel);
  } catch (const Error& error) {
    if (!IsCancelled(error)) throw;
    // Unwound: the session is ended without asking the token again.
  }
  DisconnectObserved(ftp, view);
  WindowRunResult result;
  result.cancelled = true;
  return result;
}

void EndSessionForWindow(FtpClient& ftp, MainWindow& window, WindowThreadCalls& calls) {
  const CancelToken never;
  UpdateWindowView view(window, calls, never);
  DisconnectObserved(ftp, view);
}

}  // namespace vanta
