#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QWidget>

// Drives modal windows from inside their own message loop: the action runs
// as soon as a visible modal window of type W is the active one. A window
// that never comes fails the test and closes every window, so that no test
// waits forever.
namespace vanta::test {

inline void CloseEveryWindow() {
  while (QWidget* modal = QApplication::activeModalWidget()) {
    modal->close();
    if (QApplication::activeModalWidget() == modal) modal->hide();
  }
  for (QWidget* window : QApplication::topLevelWidgets()) window->close();
  QCoreApplication::quit();
}

// The first window of type W that exists (shown or not); nullptr when none.
template <class W>
W* FindWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<W*>(window)) return found;
  }
  return nullptr;
}

template <class W>
void WhenModal(std::function<void(W&)> action, int timeoutMs = 10000) {
  auto* poll = new QTimer(qApp);
  const QDeadlineTimer deadline(timeoutMs);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, action] {
    auto* window = dynamic_cast<W*>(QApplication::activeModalWidget());
    if (window != nullptr && window->isVisible()) {
      poll->stop();
      poll->deleteLater();
      action(*window);
    } else if (deadline.hasExpired()) {
      poll->stop();
      poll->deleteLater();
      ADD_FAILURE() << "the expected modal window did not appear";
      CloseEveryWindow();
    }
  });
  poll->start();
}

// Lets the message loop run (windows paint, queued calls from worker
// threads arrive, modal windows are driven) until `condition` holds or
// `timeoutMs` has passed; whether it held.
inline bool RunEventsUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QEventLoop slice;
    QTimer::singleShot(5, &slice, &QEventLoop::quit);
    slice.exec();
  }
  return true;
}

// Runs `work` on a thread of its own while the message loop runs, as a
// window's worker does; returns once it has ended.
inline void OffTheWindowThread(std::function<void()> work) {
  std::atomic<bool> done = false;
  std::thread worker([&] {
    work();
    done = true;
  });
  RunEventsUntil([&] { return done.load(); }, 600000);
  worker.join();
}

}  // namespace vanta::test
