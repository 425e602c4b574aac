/*
 * Runs calls from worker threads on the context object's thread by queuing lambdas through
 * QMetaObject::invokeMethod. A Shared block (mutex, condition variable, released flag) is held by
 * shared_ptr, so queued lambdas and waiting callers can still read it after this object is gone.
 * Post queues and returns at once; Call queues, then blocks until the call finishes or Release
 * drops it unbegun.
 */
#include "app/window_thread_calls.h"

#include <exception>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace vanta {

WindowThreadCalls::WindowThreadCalls(QObject& context) : context_(context) {}

WindowThreadCalls::~WindowThreadCalls() { Release(); }

void WindowThreadCalls::Post(std::function<void()> call) {
  // The lambda holds its own copy, so the block outlives this object if the queue runs after
  // destruction.
  std::shared_ptr<Shared> shared = shared_;
  QMetaObject::invokeMethod(
      &context_,
      [shared, call = std::move(call)] {
        {
          const std::lock_guard<std::mutex> held(shared->lock);
          if (shared->released) return;
        }
        try {
          call();
        } catch (...) {
          // A painting call has no one to tell.
        }
      },
      Qt::QueuedConnection);
}

void WindowThreadCalls::Call(std::function<void()> call) {
  // Queuing here and then waiting would deadlock: the blocked thread is the one whose loop would
  // run the call.
  if (QThread::currentThread() == context_.thread()) {
    call();
    return;
  }
  // What the caller and the window's thread share about this one call; it
  // outlives the caller when the window lets go of it.
  struct Pending {
    bool begun = false;
    bool done = false;
    std::exception_ptr raised;
  };
  auto pending = std::make_shared<Pending>();
  std::shared_ptr<Shared> shared = shared_;
  QMetaObject::invokeMethod(
      &context_,
      [shared, pending, call = std::move(call)] {
        {
          const std::lock_guard<std::mutex> held(shared->lock);
          if (shared->released) return;
          // Marked under the lock, so a later Release cannot free the caller while the call is
          // running.
          pending->begun = true;
        }
        std::exception_ptr raised;
        try {
          call();
        } catch (...) {
          raised = std::current_exception();
        }
        // Result and done flag are set together under the lock, so the waiter never sees done
        // without the exception.
        const std::lock_guard<std::mutex> held(shared->lock);
        pending->raised = raised;
        pending->done = true;
        shared->changed.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> held(shared->lock);
  // Also wakes when released before the call began (the lambda returned early), and then returns
  // without raising.
  shared->changed.wait(held, [&] { return pending->done || (shared->released && !pending->begun); });
  if (pending->raised) std::rethrow_exception(pending->raised);
}

void WindowThreadCalls::Release() {
  const std::lock_guard<std::mutex> held(shared_->lock);
  shared_->released = true;
  shared_->changed.notify_all();
}

}  // namespace vanta
