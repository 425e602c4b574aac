#include "app/run_worker.h"

#include <utility>

#include <QObject>

namespace vanta {

RunWorker::RunWorker(QObject& window) : calls_(window) {}

RunWorker::~RunWorker() {
  token_->Cancel();
  calls_.Release();
  if (thread_.joinable()) thread_.join();
}

void RunWorker::Start(Work work, Ended ended) {
  if (Busy()) return;
  token_ = std::make_unique<CancelToken>();
  const CancelToken& token = *token_;
  thread_ = std::thread([this, &token, work = std::move(work), ended = std::move(ended)] {
    std::exception_ptr raised;
    try {
      work(token);
    } catch (...) {
      raised = std::current_exception();
    }
    // The end reaches the window through its message loop; a window that
    // has gone drops it, and its destructor joins the thread instead.
    calls_.Post([this, raised, ended] {
      thread_.join();
      ended(raised);
    });
  });
}

void RunWorker::Cancel() { token_->Cancel(); }

}  // namespace vanta
