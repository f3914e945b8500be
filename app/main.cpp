// tarvo-client: the desktop client of the passenger counter.
#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <opencv2/core/utility.hpp>

#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/ClientConfigFile.h"
#include "app/ui/CommandLine.h"
#include "app/ui/Operator.h"
#include "app/ui/QtTranslations.h"
#include "app/ui/StallMonitor.h"
#include "app/ui/UserState.h"
#include "app/Version.h"
#include "archive/ui/ArchiveExport.h"
#include "link/Trace.h"
#include "livepage/video/PartialRecording.h"
#include "platform/Process.h"

Q_LOGGING_CATEGORY(lcTrace, "tarvo.trace", QtWarningMsg)

namespace {

void nameApplication() {
  QCoreApplication::setApplicationName("tarvo-client");
  QCoreApplication::setApplicationVersion(TARVO_VERSION);
  QGuiApplication::setDesktopFileName("tarvo-client");
}

// While the window system is being reached, Qt's warnings are held back and a fatal one (no
// display could be opened) ends the program with one line instead of an abort and its core.
QtMessageHandler g_previousHandler = nullptr;
QList<std::tuple<QtMsgType, QString, QString>> g_heldMessages;
void startupMessages(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "tarvo-client: cannot open a window: the display could not be reached (DISPLAY=%s)\n",
                 qEnvironmentVariableIsEmpty("DISPLAY") ? "" : qgetenv("DISPLAY").constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  g_heldMessages.append({type, QString::fromUtf8(ctx.category ? ctx.category : ""), msg});
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (RLIMIT_FSIZE) makes a write fail with EFBIG, a failure the writers report, instead of ending the
  // client.
  tarvo::platform::keepRunningAtFileSizeLimit();
  // Before any file is written: a folder's stale partials are cleaned then, and a killed
  // recording's frames must be kept, whatever writes there first.
  tarvo::registerRecordingRecovery();
  // Before any thread starts: glibc would give each of the 32 connection threads an arena of its
  // own, each keeping megabytes of freed picture buffers; two arenas serve these threads well.
  // Large buffers (transfers) are mapped on their own and go back to the system when freed.
  tarvo::platform::tuneMalloc(2, 256 * 1024);
  // Pictures are small and built on each connection's own thread; OpenCV's worker pool
  // would only add 16 idle threads per process.
  cv::setNumThreads(0);
  // As given, before Qt takes its own options out of argv: a restart runs the same command again.
  std::vector<std::string> givenArgs(argv, argv + argc);
  tarvo::CommandLine cl;
  {
    // Read before the GUI starts, so --help and --version need no display.
    QCoreApplication pre(argc, argv);
    nameApplication();
    cl = tarvo::parseCommandLine(pre.arguments());
    if (cl.action == tarvo::CommandLine::Action::ExportArchive) return tarvo::runArchiveExport(cl.exportArchive);
    if (cl.action == tarvo::CommandLine::Action::ImportRecords) return tarvo::runRecordsImport(cl.importRecords);
    if (cl.action == tarvo::CommandLine::Action::Exit) {
      std::fputs(cl.out.toLocal8Bit().constData(), stdout);
      std::fputs(cl.err.toLocal8Bit().constData(), stderr);
      return cl.exitCode;
    }
    QString noDisplay = tarvo::missingDisplayReason(pre.arguments());
    if (!noDisplay.isEmpty()) {
      std::fprintf(stderr, "%s\n", noDisplay.toLocal8Bit().constData());
      return 1;
    }
  }
  g_previousHandler = qInstallMessageHandler(startupMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(g_previousHandler);
  for (auto& [type, category, msg] : g_heldMessages) {
    QByteArray cat = category.toUtf8();
    QMessageLogContext ctx(nullptr, 0, nullptr, cat.constData());
    qt_message_output(type, ctx, msg);
  }
  g_heldMessages.clear();
  nameApplication();
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/%1.png").arg(size));
  QApplication::setWindowIcon(icon);
  // Qt cuts large fills, scalings and conversions into pieces for its global pool and waits for
  // them: with 32 link threads busy, the window then waited for pool threads to get a core, and
  // the pool's threads (one per core) came and went. One pool thread keeps painting in one piece.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  // Debug trace lines go to a logging category that is off by default (QT_LOGGING_RULES=tarvo.trace.debug=true).
  tarvo::setTraceSink([](const std::string& line) { qCDebug(lcTrace).noquote() << QString::fromStdString(line); });
  tarvo::AppConfig config = tarvo::loadClientConfig(tarvo::clientConfigCandidates());
  tarvo::installQtTranslations(config.languageId);
  tarvo::UserState state(tarvo::UserState::defaultPath());
  tarvo::keepFileFoldersIn(&state);
  auto owned = std::make_unique<tarvo::CTarvoClientDlg>(config);
  tarvo::CTarvoClientDlg& window = *owned;
  window.setUserState(&state);
  tarvo::warmUpFileDialogs();
  window.show();
  std::vector<tarvo::DeviceAddress> atStart;
  if (cl.reconnect) atStart = state.lastDevices();
  for (const std::string& text : cl.connect) {
    tarvo::DeviceAddress d;
    if (tarvo::parseDeviceAddress(text, config.port, d)) atStart.push_back(d);
  }
  if (!atStart.empty()) window.openDevices(atStart);
  std::unique_ptr<tarvo::StallMonitor> stalls;
  if (tarvo::StallMonitor::enabled()) stalls = std::make_unique<tarvo::StallMonitor>();
  int rc = app.exec();
  window.shutdownLinks();
  if (stalls) stalls->report();
  const bool restart = window.restartRequested();
  owned.reset();
  tarvo::keepFileFoldersIn(nullptr);
  tarvo::setTraceSink(nullptr);
  if (restart) {
    // The same program with the same command line, now reading the language just chosen.
    const std::string failed = tarvo::platform::startAgain(givenArgs);
    if (!failed.empty()) std::fprintf(stderr, "tarvo-client: could not start again: %s\n", failed.c_str());
  }
  return rc;
}
