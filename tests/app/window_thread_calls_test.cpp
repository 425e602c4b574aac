#include "app/window_thread_calls.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QObject>
#include <QThread>

#include "tests/app/modal_driver.h"

namespace vanta {
namespace {

// A call from a worker runs on the window's thread, in the order made, and
// what it raises there reaches the worker.
TEST(WindowThreadCallsTest, CallsRunOnTheWindowsThreadInOrderAndRaiseOnTheWorker) {
  QObject window;
  WindowThreadCalls calls(window);
  std::vector<std::string> ran;
  std::string raised;
  test::OffTheWindowThread([&] {
    calls.Post([&] { ran.push_back(QThread::currentThread() == window.thread() ? "posted here" : "posted elsewhere"); });
    calls.Call([&] { ran.push_back(QThread::currentThread() == window.thread() ? "called here" : "called elsewhere"); });
    try {
      calls.Call([] { throw std::runtime_error("recusado"); });
    } catch (const std::runtime_error& error) {
      raised = error.what();
    }
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"posted here", "called here"}));
  EXPECT_EQ(raised, "recusado");
}

// Once the window lets go (it goes while the worker waits for it), the
// waiting call returns without running, and so does every later one.
TEST(WindowThreadCallsTest, ReleaseLetsAWaitingWorkerGoWithoutRunningItsCall) {
  QObject window;
  WindowThreadCalls calls(window);
  std::atomic<bool> waiting = false;
  std::atomic<bool> returned = false;
  bool ran = false;
  std::thread worker([&] {
    waiting = true;
    calls.Call([&] { ran = true; });
    calls.Call([&] { ran = true; });
    returned = true;
  });
  // The window's thread does not take the call: it lets go instead.
  while (!waiting) std::this_thread::yield();
  calls.Release();
  worker.join();
  EXPECT_TRUE(returned);
  test::RunEventsUntil([] { return false; }, 50);  // the queued calls come and are dropped
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vanta
