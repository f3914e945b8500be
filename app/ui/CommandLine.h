#pragma once
// The client's command line, read before any window exists: --help and --version print and end
// the program without needing a display.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tarvo {

struct CommandLine {
  enum class Action { OpenWindow, Exit, ExportArchive, ImportRecords };
  Action action = Action::OpenWindow;
  // --export-archive FILE [--device ADDR] [--from DATE] [--to DATE] [--csv-encoding utf8|utf8-bom]:
  // the archive as CSV, no window.
  struct ArchiveExport {
    std::string file, device, from, to;
    std::string csvEncoding;  // empty: the default, UTF-8 with a byte-order mark
  } exportArchive;
  // --import-records FILE [--device MAC|ADDRESS]: a record file into the archive, no window.
  struct RecordsImport {
    std::string file, device;
  } importRecords;
  // Devices to open once the window is there: --connect ADDRESS[:PORT] (checked as Connect checks
  // them; no port: the configured one), and with --reconnect those of the last run.
  std::vector<std::string> connect;
  bool reconnect = false;
  int exitCode = 0;
  QString out;  // for stdout
  QString err;  // for stderr
};

// args as QCoreApplication::arguments() gives them, the program first. Needs a QCoreApplication.
CommandLine parseCommandLine(const QStringList& args);

// Why no window can be opened here (one line), or empty when a display is there to try.
QString missingDisplayReason(const QStringList& args);

}  // namespace tarvo
