#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "app/window_thread_calls.h"
#include "platform/cancel_token.h"

class QObject;

// One piece of a window's work at a time (an update run, a preview, the
// session's end) on a thread of its own, so that the window keeps painting
// and answering while it runs.
namespace vanta {

class RunWorker {
 public:
  // `window` must outlive this object: its thread gets the work's calls
  // (calls()) and its end.
  explicit RunWorker(QObject& window);
  // Asks the work under way to stop, lets go of it if it waits for the
  // window, and waits for its thread to end.
  ~RunWorker();
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  using Work = std::function<void(const CancelToken& cancel)>;
  // Called on the window's thread once the work's thread has ended, with
  // what the work raised (null when it returned).
  using Ended = std::function<void(std::exception_ptr raised)>;

  // Starts `work` on a new thread with a fresh token; `ended` follows. Only
  // when not Busy.
  void Start(Work work, Ended ended);
  // From Start until `ended` is called.
  bool Busy() const { return thread_.joinable(); }
  // Asks the work under way (if any) to stop; its token stays set until the
  // next Start.
  void Cancel();
  // What the work uses to reach the window.
  WindowThreadCalls& calls() { return calls_; }

 private:
  WindowThreadCalls calls_;
  std::unique_ptr<CancelToken> token_ = std::make_unique<CancelToken>();
  std::thread thread_;
};

}  // namespace vanta
