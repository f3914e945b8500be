// tarvo-client: the desktop client of the passenger counter.
#include <QApplication>
#include <QLoggingCategory>
#include <memory>
#include <opencv2/core/utility.hpp>

#include "app/CTarvoClientDlg.h"
#include "app/ClientConfigFile.h"
#include "app/StallMonitor.h"
#include "link/Trace.h"

Q_LOGGING_CATEGORY(lcTrace, "tarvo.trace", QtWarningMsg)

int main(int argc, char** argv) {
  // Pictures are small and built on each connection's own thread; OpenCV's worker pool
  // would only add 16 idle threads per process.
  cv::setNumThreads(0);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tarvo Client");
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
