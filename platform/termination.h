#pragma once

// Ending the program on SIGTERM and SIGINT, also after libraries (the
// Firebird client) have installed handlers of their own: the two signals are
// blocked in every thread and taken by one thread of ours that waits for them,
// so no handler of anybody else ever runs for them.
namespace vanta {

// Blocks SIGINT and SIGTERM in the calling thread and starts the waiting
// thread. Call it first in main, before any other thread exists, so that every
// later thread inherits the mask. When a signal arrives, the program ends at
// once by that signal's default action (the status a shell expects), unless a
// TerminationDeferral is alive: then it ends when the last one goes away.
// Children started through platform/process get the default mask back.
void EndProgramOnTerminationSignals();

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

}  // namespace vanta
