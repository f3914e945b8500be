/*
 * Turns the argument list into a CommandLine value and judges whether a window could open, without
 * printing or ending the program itself. parseCommandLine registers the options, parses, then
 * decides in a fixed order: parse errors, help, version, the windowless archive jobs, the
 * addresses to connect, and last the clashes and stray arguments. A refusal returns at once with
 * exit code 2, so only the first problem found is reported. missingDisplayReason works separately,
 * from the environment and the same arguments.
 */
#include "app/ui/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "app/ui/ClientConfigFile.h"
#include "app/ui/UserState.h"

namespace tarvo {

namespace {

// Qt's own options, which QApplication takes later: accepted here so they are not "unknown".
const char* const QT_VALUE_OPTIONS[] =
    {"platform", "platformpluginpath", "platformtheme", "plugin",      "display", "style",        "stylesheet",
     "geometry", "qwindowgeometry",    "qwindowtitle",  "qwindowicon", "session", "qmljsdebugger"};
// Kept apart from the list above because these take no value; registered with one, they would
// swallow the argument after them.
const char* const QT_FLAG_OPTIONS[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Builds the help text from the files present at this moment. parseCommandLine calls it before
// parsing, so the configuration files are read here whether or not help was asked for; the
// program-wide configuration is not touched.
QString describe() {
  QString text = QStringLiteral(
      "The desktop client of the Tarvo passenger counter.\n\n"
      "Configuration: ClientConfig.ini, read key by key, each key from the first of these that has it:\n");
  const std::vector<std::string> places = clientConfigCandidates();
  int n = 1;
  // The path goes in with the last arg call, so a percent sign and digit inside it are not taken
  // for a placeholder.
  for (const std::string& c : places) text += QStringLiteral("  %1. %2\n").arg(n++).arg(QString::fromStdString(c));
  const AppConfig config = loadClientConfig(places);
  if (config.filesRead.empty()) {
    text += QStringLiteral("None is there: every setting has its default.");
  } else {
    text += QStringLiteral("Read now, in this order:\n");
    for (const std::string& f : config.filesRead) text += QStringLiteral("  %1\n").arg(QString::fromStdString(f));
    text += QStringLiteral("A key none of them has keeps its default.");
  }
  return text;
}

// A command line the program refuses: why, the hint, exit status 2.
CommandLine refused(const QString& why) {
  CommandLine cl;
  cl.action = CommandLine::Action::Exit;
  cl.exitCode = 2;
  cl.err = QStringLiteral("tarvo-client: %1\nTry 'tarvo-client --help'.\n").arg(why);
  return cl;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& args) {
  QCommandLineParser parser;
  // Qt's options are commonly typed with one dash. Without this mode "-platform" would be read as
  // a bundle of one-letter options starting with p.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(describe());
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();
  for (const char* name : QT_VALUE_OPTIONS) {
    // The value name is what makes the parser expect a value: in "-style fusion", "fusion" is
    // consumed here and does not end up as a stray positional argument.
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
  QCommandLineOption device(QStringLiteral("device"),
                            QStringLiteral("With --export-archive: only the device at <address>."),
                            QStringLiteral("address"));
  QCommandLineOption from(QStringLiteral("from"), QStringLiteral("With --export-archive: from <date> (YYYY-MM-DD) on."),
                          QStringLiteral("date"));
  QCommandLineOption to(QStringLiteral("to"), QStringLiteral("With --export-archive: up to <date> (YYYY-MM-DD)."),
                        QStringLiteral("date"));
  QCommandLineOption
      importRecords(QStringLiteral("import-records"),
                    QStringLiteral(
                        "Store the records of the text file or workbook <file> this client wrote in the archive "
                        "and end (no window); --device gives its MAC or address."),
                    QStringLiteral("file"));
  QCommandLineOption csvEncoding(QStringLiteral("csv-encoding"),
                                 QStringLiteral("With --export-archive: utf8-bom (the default: UTF-8 that spreadsheets "
                                                "recognise) or utf8 (no byte-order mark)."),
                                 QStringLiteral("encoding"));
  parser.addOptions({exportArchive, device, from, to, csvEncoding, importRecords});

  QCommandLineOption connectTo(QStringLiteral("connect"),
                               QStringLiteral("Open the device at <address>[:<port>] at start, as Connect does "
                                              "(no port: the configured one). May be given more than once."),
                               QStringLiteral("address"));
  QCommandLineOption reconnect(QStringLiteral("reconnect"),
                               QStringLiteral(
                                   "Open the devices of the last run at start (File > Reconnect Last Devices)."));
  parser.addOptions({connectTo, reconnect});

  CommandLine cl;
  // parse only reports failure, whereas QCommandLineParser::process would print the message and
  // end the program itself.
  if (!parser.parse(args)) return refused(parser.errorText());
  // Tested before the combinations below, so "--help --from x" prints the help and is not refused.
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
  // An import tolerates only --device beside it. "--import-records f --from d" fails this test and
  // the export test, then is refused in the last branch because --from is set; giving both jobs
  // ends there too.
  if (parser.isSet(importRecords) && !parser.isSet(exportArchive) && !parser.isSet(from) && !parser.isSet(to) &&
      !parser.isSet(csvEncoding)) {
    cl.action = CommandLine::Action::ImportRecords;
    cl.importRecords = {parser.value(importRecords).toStdString(), parser.value(device).toStdString()};
  } else if (parser.isSet(exportArchive) && !parser.isSet(importRecords)) {
    cl.action = CommandLine::Action::ExportArchive;
    cl.exportArchive = {parser.value(exportArchive).toStdString(), parser.value(device).toStdString(),
                        parser.value(from).toStdString(), parser.value(to).toStdString(),
                        parser.value(csvEncoding).toStdString()};
  } else if (parser.isSet(device) || parser.isSet(from) || parser.isSet(to) || parser.isSet(csvEncoding) ||
             parser.isSet(importRecords)) {
    return refused(
        QStringLiteral("--device, --from, --to and --csv-encoding go with --export-archive "
                       "(--device also with --import-records, which goes alone)"));
  }
  for (const QString& a : parser.values(connectTo)) {
    DeviceAddress d;
    if (!parseDeviceAddress(a.toStdString(), 0, d))
      return refused(
          QStringLiteral("--connect %1: not an IPv4 address (a.b.c.d) with an optional port from 0 to 65535").arg(a));
    cl.connect.push_back(a.toStdString());
  }
  cl.reconnect = parser.isSet(reconnect);
  // Has to follow the loop that fills cl.connect. A malformed address is therefore reported before
  // this clash.
  if ((cl.action == CommandLine::Action::ExportArchive || cl.action == CommandLine::Action::ImportRecords) &&
      (cl.reconnect || !cl.connect.empty())) {
    return refused(
        QStringLiteral("--connect and --reconnect open a window; --export-archive and --import-records open none"));
  }
  if (!parser.positionalArguments().isEmpty())
    return refused(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  return cl;
}

QString missingDisplayReason(const QStringList& args) {
  QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  int given = args.indexOf(QStringLiteral("-platform"));
  if (given < 0) given = args.indexOf(QStringLiteral("--platform"));
  // The argument overrides QT_QPA_PLATFORM; as the last word on the line it has no value and the
  // variable stands.
  if (given >= 0 && given + 1 < args.size()) platform = args[given + 1];
  // Reduces the setting to its first bare plugin name, "xcb:option" to "xcb", for the comparisons
  // below.
  platform = platform.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0);
  bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (platform == QLatin1String("xcb") && !x11)
    return QStringLiteral("tarvo-client: cannot open a window: DISPLAY is not set (see tarvo-client --help)");
  if (platform.startsWith(QLatin1String("wayland")) && !wayland)
    return QStringLiteral("tarvo-client: cannot open a window: WAYLAND_DISPLAY is not set (see tarvo-client --help)");
  // With no platform named, either variable is enough. Another named platform, such as
  // "offscreen", passes all three tests and gives no reason. Only the variables are looked at; no
  // connection to a display is tried.
  if (platform.isEmpty() && !x11 && !wayland)
    return QStringLiteral(
        "tarvo-client: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set; "
        "see tarvo-client --help)");
  return {};
}

}  // namespace tarvo
