#include "platform/termination.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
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

void TakeSignal(int signal) {
  std::lock_guard<std::mutex> guard(Lock());
  if (deferrals == 0) RecordAndEndBy(signal);
  pendingSignal = signal;
}

// Takes the signals that `signals` (a signalfd) delivers until `wake` (an
// eventfd) is written.
void WaitForSignals(int signals, int wake) {
  for (;;) {
    pollfd waits[2] = {{signals, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) continue;  // EINTR: another signal's handler ran
    if (waits[1].revents != 0) return;
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      TakeSignal(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace

TerminationSignalWatch::TerminationSignalWatch() {
  const sigset_t set = TerminationSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signals_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  // Without them (no descriptor left) the signals stay blocked: the program
  // cannot be ended by them, but it is never cut in a step either.
  if (signals_ >= 0 && wake_ >= 0) thread_ = std::thread(WaitForSignals, signals_, wake_);
}

TerminationSignalWatch::~TerminationSignalWatch() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  // A signal that came while the thread was told to stop.
  const sigset_t set = TerminationSignals();
  const timespec now{};
  const int pending = ::sigtimedwait(&set, nullptr, &now);
  if (pending > 0) TakeSignal(pending);
  if (signals_ >= 0) ::close(signals_);
  if (wake_ >= 0) ::close(wake_);
}

TerminationSignalWatch EndProgramOnTerminationSignals() { return TerminationSignalWatch(); }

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
