#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

// How work on a worker thread reaches a window: every call runs on the
// thread of the window's object, in its message loop, in the order the
// calls were made. A call either returns at once (Post: what the window
// paints) or waits until the window has done it (Call: a message the user
// must see before the work goes on).
namespace vanta {

class WindowThreadCalls {
 public:
  // `context` (the window) must outlive this object; its thread runs the
  // calls.
  explicit WindowThreadCalls(QObject& context);
  // Lets go of every waiting caller (Release).
  ~WindowThreadCalls();
  WindowThreadCalls(const WindowThreadCalls&) = delete;
  WindowThreadCalls& operator=(const WindowThreadCalls&) = delete;

  // Runs `call` on the window's thread later and returns at once; what it
  // raises is dropped. Called on the window's own thread it is still queued.
  void Post(std::function<void()> call);

  // Runs `call` on the window's thread and returns once it has run, raising
  // what it raised. Called on the window's own thread, `call` runs directly.
  // Once released, a call that has not begun is not run and Call returns
  // without it; a call under way is waited for.
  void Call(std::function<void()> call);

  // On the window's thread, when the window goes: no call runs from now on
  // and every caller waiting for one that has not begun is let go.
  void Release();

 private:
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
  };

  QObject& context_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace vanta
