#pragma once
// The client's command line, read before any window exists: --help and --version print and end
// the program without needing a display.
#include <QString>
#include <QStringList>

namespace tarvo {

struct CommandLine {
  enum class Action { OpenWindow, Exit };
  Action action = Action::OpenWindow;
  int exitCode = 0;
  QString out;  // for stdout
  QString err;  // for stderr
};

// args as QCoreApplication::arguments() gives them, the program first. Needs a QCoreApplication.
CommandLine parseCommandLine(const QStringList& args);

// Why no window can be opened here (one line), or empty when a display is there to try.
QString missingDisplayReason(const QStringList& args);

}  // namespace tarvo
