// tarvo-client: the desktop client of the passenger counter.
#include <QApplication>
#include <QLoggingCategory>
#include <QThreadPool>
#include <malloc.h>
#include <memory>
#include <opencv2/core/utility.hpp>

#include "app/CTarvoClientDlg.h"
#include "app/ClientConfigFile.h"
#include "app/StallMonitor.h"
#include "link/Trace.h"

Q_LOGGING_CATEGORY(lcTrace, "tarvo.trace", QtWarningMsg)

int main(int argc, char** argv) {
  // Before any thread starts: glibc would give each of the 32 connection threads an arena of its
  // own, each keeping megabytes of freed picture buffers; two arenas serve these threads well.
  // Large buffers (transfers) are mapped on their own and go back to the system when freed.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Pictures are small and built on each connection's own thread; OpenCV's worker pool
  // would only add 16 idle threads per process.
  cv::setNumThreads(0);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tarvo Client");
  // Qt cuts large fills, scalings and conversions into pieces for its global pool and waits for
  // them: with 32 link threads busy, the window then waited for pool threads to get a core, and
  // the pool's threads (one per core) came and went. One pool thread keeps painting in one piece.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  // Debug trace lines go to a logging category that is off by default (QT_LOGGING_RULES=tarvo.trace.debug=true).
  tarvo::setTraceSink([](const std::string& line) { qCDebug(lcTrace).noquote() << QString::fromStdString(line); });
  tarvo::CTarvoClientDlg window(tarvo::loadClientConfig(tarvo::clientConfigPath()));
  window.show();
  std::unique_ptr<tarvo::StallMonitor> stalls;
  if (tarvo::StallMonitor::enabled()) stalls = std::make_unique<tarvo::StallMonitor>();
  int rc = app.exec();
  window.shutdownLinks();
  if (stalls) stalls->report();
  tarvo::setTraceSink(nullptr);
  return rc;
}
