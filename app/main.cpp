// tarvo-client: the desktop client of the passenger counter.
#include <QApplication>
#include <QLoggingCategory>

#include "app/CTarvoClientDlg.h"
#include "app/ClientConfigFile.h"
#include "link/Trace.h"

Q_LOGGING_CATEGORY(lcTrace, "tarvo.trace", QtWarningMsg)

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tarvo Client");
  // Debug trace lines go to a logging category that is off by default (QT_LOGGING_RULES=tarvo.trace.debug=true).
  tarvo::setTraceSink([](const std::string& line) { qCDebug(lcTrace).noquote() << QString::fromStdString(line); });
  tarvo::CTarvoClientDlg window(tarvo::loadClientConfig(tarvo::clientConfigPath()));
  window.show();
  int rc = app.exec();
  window.shutdownLinks();
  tarvo::setTraceSink(nullptr);
  return rc;
}
