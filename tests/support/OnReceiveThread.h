#pragma once
// Runs f on a thread of its own, as a receive thread runs a reply handler, while the UI thread
// keeps serving what f hands it.
#include <QCoreApplication>
#include <atomic>
#include <functional>
#include <thread>

namespace tarvo::testing {

inline void onReceiveThread(const std::function<void()>& f) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    f();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  t.join();
}

}  // namespace tarvo::testing
