#pragma once

#include <functional>
#include <thread>

// Ending the program on SIGTERM and SIGINT, also after libraries (the
// Firebird client) have installed handlers of their own: the two signals are
// blocked in every thread and taken by one thread of ours that waits for them,
// so no handler of anybody else ever runs for them.
namespace vanta {

// The thread that waits for the termination signals. When it goes away (at
// the end of main) the thread is stopped and joined; a signal that came
// meanwhile still ends the program by it, and one that comes later stays
// blocked while the program ends.
class TerminationSignalWatch {
 public:
  ~TerminationSignalWatch();
  TerminationSignalWatch(const TerminationSignalWatch&) = delete;
  TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

 private:
  friend TerminationSignalWatch EndProgramOnTerminationSignals();
  TerminationSignalWatch();

  int signals_ = -1;  // the signalfd of SIGINT and SIGTERM
  int wake_ = -1;     // an eventfd that tells the thread to stop
  std::thread thread_;
};

// Blocks SIGINT and SIGTERM in the calling thread and starts the waiting
// thread, which lives as long as the returned watch. Call it first in main,
// before any other thread exists, so that every later thread inherits the
// mask. When a signal arrives, the program ends at once by that signal's
// default action (the status a shell expects), unless a TerminationDeferral
// is alive: then it ends when the last one goes away. Children started
// through platform/process get the default mask back.
[[nodiscard]] TerminationSignalWatch EndProgramOnTerminationSignals();

// While one lives, a termination request waits: a step that must not be cut
// (an installation that has removed the program and not yet put a new or the
// previous one back) finishes first. Nestable; cheap when no signal handling
// was set up.
class TerminationDeferral {
 public:
  TerminationDeferral();
  ~TerminationDeferral();
  TerminationDeferral(const TerminationDeferral&) = delete;
  TerminationDeferral& operator=(const TerminationDeferral&) = delete;
};

// While one lives, an end of the program by a termination signal is
// recorded first: `record` is called with the signal's number just before
// the program ends by the signal's default action, on the thread that ends it
// (the waiting thread, or the one whose TerminationDeferral went last), while
// every other thread goes on. The run log writes its end record so. `record`
// must not make a TerminationDeferral or a TerminationRecord, and must not
// raise. One at a time: a newer one replaces an older one until it goes.
class TerminationRecord {
 public:
  explicit TerminationRecord(std::function<void(int signal)> record);
  ~TerminationRecord();
  TerminationRecord(const TerminationRecord&) = delete;
  TerminationRecord& operator=(const TerminationRecord&) = delete;

 private:
  std::function<void(int)> record_;
};

}  // namespace vanta
