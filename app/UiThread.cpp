/*
 * Runs a function on the application's thread while the caller waits, or drops it once shutdown
 * has begun.
 */
#include "app/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>

namespace tarvo {

namespace {
std::atomic<bool> g_uiShutdown{false};
}

void beginUiShutdown() { g_uiShutdown = true; }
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
  // A blocking queued call to the caller's own thread would deadlock.
  if (onUiThread()) {
    fn();
    return;
  }
  // The caller waits, so fn can be captured by reference; shutdown may begin while the call is
  // queued, hence the second look at the flag.
  QMetaObject::invokeMethod(
      app, [&fn] { if (!g_uiShutdown) fn(); }, Qt::BlockingQueuedConnection);
}

}  // namespace tarvo
