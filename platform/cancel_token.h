#pragma once

#include <atomic>

#include "platform/error.h"

// A request to stop a piece of work, made by one thread (the window's "Sair",
// a signal) and read by another (the run on its worker thread) between its
// steps and while data move. Once cancelled it stays cancelled. Not copyable:
// both sides hold a reference to one token, which must outlive the work.
namespace vanta {

class CancelToken {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void Cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
  bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
  // Raises CancelledError (platform/error.h) once cancelled.
  void ThrowIfCancelled() const {
    if (Cancelled()) throw CancelledError();
  }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace vanta
