#include "app/ui/UiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tarvo {

namespace {
std::atomic<bool> g_uiShutdown{false};

// A call waiting for the UI thread. The call itself goes through our own lock, and Qt only
// carries an empty event that says "run the oldest call": Debian's Qt is not built for
// ThreadSanitizer, so anything handed over inside Qt's own events would show as races.
struct Call {
  const std::function<void()>* fn;
  bool started = false;
  bool done = false;
};
std::mutex g_callsMutex;  // guards g_calls and every Call's flags
std::condition_variable g_callsDone;
std::deque<Call*> g_calls;

void runOneCall() {
  Call* call = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_callsMutex);
    if (g_calls.empty()) return;
    call = g_calls.front();
    g_calls.pop_front();
    call->started = true;
  }
  if (!g_uiShutdown) (*call->fn)();
  {
    std::lock_guard<std::mutex> lock(g_callsMutex);
    call->done = true;
  }
  g_callsDone.notify_all();
}

// Lives on the UI thread; each posted event runs one call, in nested event loops too
// (a message box open in one call does not hold back the others).
class CallPump : public QObject {
 protected:
  void customEvent(QEvent*) override { runOneCall(); }
};

CallPump* pumpFor(QCoreApplication* app) {
  static CallPump* pump = [app] {
    auto* p = new CallPump;
    p->moveToThread(app->thread());
    return p;
  }();
  return pump;
}

}  // namespace

void beginUiShutdown() {
  {
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_uiShutdown = true;
  }
  g_callsDone.notify_all();  // callers whose call has not started return at once
}

void resetUiShutdown() { g_uiShutdown = false; }

bool uiShuttingDown() { return g_uiShutdown.load(); }

bool onUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void runOnUi(const std::function<void()>& fn) {
  if (g_uiShutdown) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (onUiThread()) {
    fn();
    return;
  }
  Call call{&fn};
  {
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls.push_back(&call);
  }
  QCoreApplication::postEvent(pumpFor(app), new QEvent(QEvent::User));
  std::unique_lock<std::mutex> lock(g_callsMutex);
  g_callsDone.wait(lock, [&call] { return call.done || (g_uiShutdown && !call.started); });
  if (!call.started) {
    // Shutdown came first: the call is dropped, and its event will find another or none.
    for (auto it = g_calls.begin(); it != g_calls.end(); ++it)
      if (*it == &call) {
        g_calls.erase(it);
        break;
      }
  }
}

}  // namespace tarvo
