#include "platform/background_work.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace vanta {
namespace {

// One owned thread and whether its work has ended.
struct OwnedThread {
  std::thread thread;
  bool ended = false;  // guarded by the owner's lock
};

class BackgroundThreads {
 public:
  ~BackgroundThreads() {
    std::unique_lock<std::mutex> guard(lock_);
    ended_.wait(guard, [this] { return AllEnded(); });
    JoinEnded();
  }

  void Start(std::function<void()> work) {
    std::lock_guard<std::mutex> guard(lock_);
    JoinEnded();
    threads_.emplace_back();
    OwnedThread* owned = &threads_.back();
    owned->thread = std::thread([this, owned, work = std::move(work)] {
      work();
      std::lock_guard<std::mutex> done(lock_);
      owned->ended = true;
      ended_.notify_all();
    });
  }

  // True when every thread ended within `grace`; those that did are joined.
  bool End(std::chrono::milliseconds grace) {
    std::unique_lock<std::mutex> guard(lock_);
    const bool all = ended_.wait_for(guard, grace, [this] { return AllEnded(); });
    JoinEnded();
    return all;
  }

 private:
  bool AllEnded() const {
    for (const OwnedThread& owned : threads_)
      if (!owned.ended) return false;
    return true;
  }

  // Called with lock_ held. An ended thread has only its return left to do.
  void JoinEnded() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      it->thread.join();
      it = threads_.erase(it);
    }
  }

  std::mutex lock_;
  std::condition_variable ended_;
  std::list<OwnedThread> threads_;  // guarded by lock_; list: elements stay in place
};

BackgroundThreads& Owner() {
  static BackgroundThreads owner;
  return owner;
}

}  // namespace

void RunInBackground(std::function<void()> work) { Owner().Start(std::move(work)); }

int EndBackgroundWork(int status, std::chrono::milliseconds grace) {
  if (Owner().End(grace)) return status;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vanta
