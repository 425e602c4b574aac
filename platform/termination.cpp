#include "platform/termination.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vanta {

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
int deferrals = 0;      // guarded by Lock()
int pendingSignal = 0;  // guarded by Lock()
// The record functions of the living TerminationRecords, newest last.
std::vector<const std::function<void(int)>*> records;  // guarded by Lock()

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Ends the process by `signal`'s default action, from any thread.
[[noreturn]] void EndBy(int signal) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action ends the process
}

// Records the end with the newest TerminationRecord, then ends by `signal`.
// Called with Lock() held.
[[noreturn]] void RecordAndEndBy(int signal) {
  if (!records.empty() && *records.back()) (*records.back())(signal);
  EndBy(signal);
}

void WaitForSignals() {
  const sigset_t set = TerminationSignals();
  for (;;) {
    int signal = 0;
    if (::sigwait(&set, &signal) != 0) continue;
    std::lock_guard<std::mutex> guard(Lock());
    if (deferrals == 0) RecordAndEndBy(signal);
    pendingSignal = signal;
  }
}

}  // namespace

void EndProgramOnTerminationSignals() {
  const sigset_t set = TerminationSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(WaitForSignals).detach();
}

TerminationDeferral::TerminationDeferral() {
  std::lock_guard<std::mutex> guard(Lock());
  ++deferrals;
}

TerminationDeferral::~TerminationDeferral() {
  std::lock_guard<std::mutex> guard(Lock());
  if (--deferrals == 0 && pendingSignal != 0) RecordAndEndBy(pendingSignal);
}

TerminationRecord::TerminationRecord(std::function<void(int)> record) : record_(std::move(record)) {
  std::lock_guard<std::mutex> guard(Lock());
  records.push_back(&record_);
}

TerminationRecord::~TerminationRecord() {
  std::lock_guard<std::mutex> guard(Lock());
  records.erase(std::find(records.begin(), records.end(), &record_));
}

}  // namespace vanta
