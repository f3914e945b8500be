/*
 * Decides from the arguments what the program is to do before a window exists, and returns the
 * decision with its text and exit code instead of printing or exiting. parseCommandLine()
 * registers the options, then tests in turn for a parse error, help, version, the archive actions
 * and stray arguments; the first three return at once. missingDisplayReason() is a separate test,
 * made on the environment and the platform option, of whether opening a window is worth trying.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "app/ClientConfigFile.h"

namespace tarvo {

namespace {

// Qt's own options, which QApplication takes later: accepted here so they are not "unknown".
const char* const QT_VALUE_OPTIONS[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                                        "style", "stylesheet", "geometry", "qwindowgeometry", "qwindowtitle",
                                        "qwindowicon", "session", "qmljsdebugger"};
// Kept apart from the value options because a flag must not take the next argument. Were platform
// listed here, the offscreen in "-platform offscreen" would count as a stray argument and be
// refused.
const char* const QT_FLAG_OPTIONS[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Takes the paths from clientConfigCandidates(), in its order, so the help text cannot drift from
// that list.
QString describe() {
  QString text = QStringLiteral(
      "The desktop client of the Tarvo passenger counter.\n\n"
      "Configuration: ClientConfig.ini, the first of these that exists (later ones are not read):\n");
  int n = 1;
  for (const std::string& c : clientConfigCandidates(QCoreApplication::applicationDirPath().toStdString()))
    text += QStringLiteral("  %1. %2\n").arg(n++).arg(QString::fromStdString(c));
  text += QStringLiteral("None there: every setting has its default.");
  return text;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& args) {
  QCommandLineParser parser;
  // Makes -platform mean --platform; by default Qt would read it as the bundled short options -p,
  // -l, -a and so on.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(describe());
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();
  for (const char* name : QT_VALUE_OPTIONS) {
    QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  for (const char* name : QT_FLAG_OPTIONS) {
    QCommandLineOption o(QString::fromLatin1(name));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }

  QCommandLineOption exportArchive(QStringLiteral("export-archive"),
                                   QStringLiteral("Write the records archive as CSV to <file> and end (no window)."),
                                   QStringLiteral("file"));
  QCommandLineOption device(QStringLiteral("device"), QStringLiteral("With --export-archive: only the device at <address>."),
                            QStringLiteral("address"));
  QCommandLineOption from(QStringLiteral("from"), QStringLiteral("With --export-archive: from <date> (YYYY-MM-DD) on."),
                          QStringLiteral("date"));
  QCommandLineOption to(QStringLiteral("to"), QStringLiteral("With --export-archive: up to <date> (YYYY-MM-DD)."),
                        QStringLiteral("date"));
  QCommandLineOption importRecords(QStringLiteral("import-records"),
                                   QStringLiteral("Store the records of the text <file> this client wrote in the archive "
                                                  "and end (no window); --device gives its MAC or address."),
                                   QStringLiteral("file"));
  parser.addOptions({exportArchive, device, from, to, importRecords});

  CommandLine cl;
  // parse() only reports a failure, where process() would print it and end the program itself.
  if (!parser.parse(args)) {
    cl.action = CommandLine::Action::Exit;
    cl.exitCode = 2;
    cl.err = QStringLiteral("tarvo-client: %1\nTry 'tarvo-client --help'.\n").arg(parser.errorText());
    return cl;
  }
  // addHelpOption() also registers --help-all, which gets the same text here. Help is tested
  // before the archive options, so it wins over a wrong combination of them; exitCode stays 0.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    cl.action = CommandLine::Action::Exit;
    cl.out = parser.helpText();
    return cl;
  }
  if (parser.isSet(version)) {
    cl.action = CommandLine::Action::Exit;
    cl.out = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    return cl;
  }
  // Import goes alone, apart from --device. Given with --export-archive or a date it fails this
  // test and the next one, and ends in the error branch below.
  if (parser.isSet(importRecords) && !parser.isSet(exportArchive) && !parser.isSet(from) && !parser.isSet(to)) {
    cl.action = CommandLine::Action::ImportRecords;
    cl.importRecords = {parser.value(importRecords).toStdString(), parser.value(device).toStdString()};
  } else if (parser.isSet(exportArchive) && !parser.isSet(importRecords)) {
    cl.action = CommandLine::Action::ExportArchive;
    // Values are passed on as typed, the dates unchecked; an option not given yields an empty
    // string.
    cl.exportArchive = {parser.value(exportArchive).toStdString(), parser.value(device).toStdString(),
                        parser.value(from).toStdString(), parser.value(to).toStdString()};
  } else if (parser.isSet(device) || parser.isSet(from) || parser.isSet(to) || parser.isSet(importRecords)) {
    cl.action = CommandLine::Action::Exit;
    cl.exitCode = 2;
    cl.err = QStringLiteral("tarvo-client: --device, --from and --to go with --export-archive "
                            "(--device also with --import-records, which goes alone)\n"
                            "Try 'tarvo-client --help'.\n");
    return cl;
  }
  // Runs after an action was chosen and overrides it, so a stray word stops an export or import as
  // well as the window.
  if (!parser.positionalArguments().isEmpty()) {
    cl.action = CommandLine::Action::Exit;
    cl.exitCode = 2;
    cl.err = QStringLiteral("tarvo-client: unexpected argument '%1'\nTry 'tarvo-client --help'.\n")
                 .arg(parser.positionalArguments().first());
  }
  return cl;
}

QString missingDisplayReason(const QStringList& args) {
  QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  int given = args.indexOf(QStringLiteral("-platform"));
  if (given < 0) given = args.indexOf(QStringLiteral("--platform"));
  // The option beats QT_QPA_PLATFORM, but only when a value follows it.
  if (given >= 0 && given + 1 < args.size()) platform = args[given + 1];
  // Keeps the first plugin name without its parameters: "xcb:a;wayland" becomes "xcb".
  platform = platform.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0);
  bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (platform == QLatin1String("xcb") && !x11)
    return QStringLiteral("tarvo-client: cannot open a window: DISPLAY is not set (see tarvo-client --help)");
  if (platform.startsWith(QLatin1String("wayland")) && !wayland)
    return QStringLiteral("tarvo-client: cannot open a window: WAYLAND_DISPLAY is not set (see tarvo-client --help)");
  // With no platform named, either variable is enough to try. A platform such as offscreen matches
  // none of the three tests, so no reason is given.
  if (platform.isEmpty() && !x11 && !wayland)
    return QStringLiteral("tarvo-client: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set; "
                          "see tarvo-client --help)");
  return {};
}

}  // namespace tarvo
