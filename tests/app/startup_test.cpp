// Where the configuration comes from and what the command line does before any window exists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "../support/PrivateClient.h"
#include "../support/QtTestMain.h"
#include "app/ClientConfigFile.h"
#include "app/CommandLine.h"

using namespace tarvo;

namespace {

void write(const QString& path, const std::string& text) {
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

struct ConfigPlaces : ::testing::Test {
  QTemporaryDir root;
  QString exeDir, home, system1, system2;
  QByteArray oldHome = qgetenv("XDG_CONFIG_HOME"), oldDirs = qgetenv("XDG_CONFIG_DIRS");

  void SetUp() override {
    tarvo::testing::app();
    exeDir = root.filePath("exe");
    home = root.filePath("home");
    system1 = root.filePath("sys1");
    system2 = root.filePath("sys2");
    for (const QString& d : {exeDir, home + "/tarvo-client", system1 + "/tarvo-client", system2 + "/tarvo-client"})
      ASSERT_TRUE(QDir().mkpath(d));
    qputenv("XDG_CONFIG_HOME", home.toUtf8());
    qputenv("XDG_CONFIG_DIRS", (system1 + ":" + system2).toUtf8());
  }
  void TearDown() override {
    qputenv("XDG_CONFIG_HOME", oldHome);
    qputenv("XDG_CONFIG_DIRS", oldDirs);
  }
  std::string chosen() { return clientConfigPath(clientConfigCandidates(exeDir.toStdString())); }
};

TEST_F(ConfigPlaces, ExecutableFolderThenUserThenSystemDirsInOrder) {
  std::vector<std::string> expected{(exeDir + "/ClientConfig.ini").toStdString(),
                                    (home + "/tarvo-client/ClientConfig.ini").toStdString(),
                                    (system1 + "/tarvo-client/ClientConfig.ini").toStdString(),
                                    (system2 + "/tarvo-client/ClientConfig.ini").toStdString()};
  EXPECT_EQ(clientConfigCandidates(exeDir.toStdString()), expected);
  EXPECT_EQ(chosen(), expected[0]) << "none there: the one beside the executable";
  // Each file added earlier in the order takes over from the later ones, which are then not read.
  for (int i = 3; i >= 0; --i) {
    write(QString::fromStdString(expected[i]), "[Network]\nPort=" + std::to_string(1000 + i) + "\n");
    EXPECT_EQ(chosen(), expected[i]);
    EXPECT_EQ(loadClientConfig(chosen()).port, 1000 + i);
  }
}

TEST_F(ConfigPlaces, UnsetUserFolderIsHomeConfig) {
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_CONFIG_DIRS");
  auto c = clientConfigCandidates(exeDir.toStdString());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1], (QDir::homePath() + "/.config/tarvo-client/ClientConfig.ini").toStdString());
  EXPECT_EQ(c[2], "/etc/xdg/tarvo-client/ClientConfig.ini");
}

// Anything that is not a regular file reads as the defaults, without blocking start-up.
TEST_F(ConfigPlaces, NonRegularFilesGiveDefaultsAtOnce) {
  QString fifo = exeDir + "/ClientConfig.ini";
  ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
  QString folder = root.filePath("folder.ini");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const std::string& path : {fifo.toStdString(), folder.toStdString(), std::string("/dev/zero")}) {
    auto read = std::async(std::launch::async, [path] { return loadClientConfig(path); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << path << ": reading blocked";
      std::_Exit(1);  // the reader is stuck in open() or read(); nothing can end it
    }
    AppConfig c = read.get();
    EXPECT_EQ(c.port, 9011) << path;
    EXPECT_EQ(c.ipText, "192.168.1.254") << path;
  }
  EXPECT_EQ(chosen(), fifo.toStdString()) << "a FIFO there is the file of that place, read as defaults";
}

TEST_F(ConfigPlaces, OnlyTheFirstMegabyteIsRead) {
  QString big = exeDir + "/ClientConfig.ini";
  write(big, "[Network]\nIP=10.0.0.5\n;" + std::string(1 << 20, 'x') + "\nPort=80\n");
  AppConfig c = loadClientConfig(big.toStdString());
  EXPECT_EQ(c.ipText, "10.0.0.5");
  EXPECT_EQ(c.port, 9011);
}

TEST(CommandLineParse, Cases) {
  tarvo::testing::app();
  QCoreApplication::setApplicationName("tarvo-client");
  QCoreApplication::setApplicationVersion("9.8.7");
  struct Case {
    QStringList args;
    CommandLine::Action action;
    int exitCode;
    const char* outHas;
    const char* errHas;
  } cases[] = {
      {{"tarvo-client"}, CommandLine::Action::OpenWindow, 0, nullptr, nullptr},
      {{"tarvo-client", "-platform", "offscreen"}, CommandLine::Action::OpenWindow, 0, nullptr, nullptr},
      {{"tarvo-client", "--help"}, CommandLine::Action::Exit, 0, "tarvo-client/ClientConfig.ini", nullptr},
      {{"tarvo-client", "-h"}, CommandLine::Action::Exit, 0, "--version", nullptr},
      {{"tarvo-client", "--version"}, CommandLine::Action::Exit, 0, "tarvo-client 9.8.7", nullptr},
      {{"tarvo-client", "--bogus"}, CommandLine::Action::Exit, 2, nullptr, "bogus"},
      {{"tarvo-client", "stray"}, CommandLine::Action::Exit, 2, nullptr, "stray"},
      {{"tarvo-client", "--help"}, CommandLine::Action::Exit, 0, "--export-archive <file>", nullptr},
      {{"tarvo-client", "--export-archive", "a.csv", "--device", "10.0.0.5", "--from", "2013-05-07"},
       CommandLine::Action::ExportArchive, 0, nullptr, nullptr},
      {{"tarvo-client", "--device", "10.0.0.5"}, CommandLine::Action::Exit, 2, nullptr, "--export-archive"},
      {{"tarvo-client", "--export-archive"}, CommandLine::Action::Exit, 2, nullptr, "export-archive"},
  };
  for (const Case& c : cases) {
    CommandLine cl = parseCommandLine(c.args);
    QString what = c.args.join(' ');
    EXPECT_EQ(cl.action, c.action) << what.toStdString();
    EXPECT_EQ(cl.exitCode, c.exitCode) << what.toStdString();
    EXPECT_TRUE(c.outHas ? cl.out.contains(c.outHas) : cl.out.isEmpty()) << cl.out.toStdString();
    EXPECT_TRUE(c.errHas ? cl.err.contains(c.errHas) : cl.err.isEmpty()) << cl.err.toStdString();
  }
  CommandLine e = parseCommandLine({"tarvo-client", "--export-archive", "a.csv", "--to", "2013-05-09"});
  EXPECT_EQ(e.exportArchive.file, "a.csv");
  EXPECT_EQ(e.exportArchive.device, "");
  EXPECT_EQ(e.exportArchive.from, "");
  EXPECT_EQ(e.exportArchive.to, "2013-05-09");
}

TEST(CommandLineParse, HelpListsEveryConfigPlaceInOrder) {
  tarvo::testing::app();
  QString help = parseCommandLine({"tarvo-client", "--help"}).out;
  int last = -1;
  for (const std::string& c : clientConfigCandidates(QCoreApplication::applicationDirPath().toStdString())) {
    int at = help.indexOf(QString::fromStdString(c));
    EXPECT_GT(at, last) << c << " missing or out of order in:\n" << help.toStdString();
    last = at;
  }
}

// Every option --help names is in the manual page too.
TEST(CommandLineParse, ManualPageNamesEveryOption) {
  tarvo::testing::app();
  QFile page(TARVO_SOURCE_DIR "/packaging/tarvo-client.1");
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  QString man = QString::fromUtf8(page.readAll()).remove(QLatin1Char('\\'));
  QString help = parseCommandLine({"tarvo-client", "--help"}).out;
  QRegularExpression option("--([a-z][a-z-]+)");
  int seen = 0;
  for (auto it = option.globalMatch(help); it.hasNext(); ++seen) {
    QString name = it.next().captured(0);
    if (name == "--help-all") continue;  // Qt's own
    EXPECT_TRUE(man.contains(name)) << name.toStdString() << " is not in the manual page";
  }
  EXPECT_GE(seen, 2);
}

// The real program, in a folder of its own with an empty ClientConfig.ini, with no display at all.
struct ClientRun {
  int exitCode;
  QString out, err;
};
ClientRun runClient(const QStringList& args, const QMap<QString, QString>& env, QString* programOut = nullptr,
                    QString* userConfigOut = nullptr) {
  QTemporaryDir dir;
  tarvo::testing::PrivateClient client(TARVO_CLIENT_BIN, dir.path(), "");
  if (!client.ready()) return {-2, {}, "the client could not be put into " + dir.path()};
  if (programOut) *programOut = client.program();
  if (userConfigOut) *userConfigOut = client.userConfigHome();
  QProcess p;
  QProcessEnvironment e = client.environment();
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(v);
  for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
  p.setProcessEnvironment(e);
  p.start(client.program(), args);
  if (!p.waitForFinished(30000)) p.kill();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
          QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(ClientWithoutDisplay, HelpAndVersionPrintAndExit) {
  tarvo::testing::app();
  QString program, userConfig;
  ClientRun help = runClient({"--help"}, {}, &program, &userConfig);
  EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
  // The places as this run resolves them: beside the program first, then the user's folder.
  const QString beside = QFileInfo(program).absolutePath() + "/ClientConfig.ini";
  const QString user = userConfig + "/tarvo-client/ClientConfig.ini";
  EXPECT_TRUE(help.out.contains(beside) && help.out.indexOf(beside) < help.out.indexOf(user)) << help.out.toStdString();
  ClientRun version = runClient({"--version"}, {});
  EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
  EXPECT_TRUE(version.out.startsWith("tarvo-client ")) << version.out.toStdString();
}

TEST(ClientWithoutDisplay, OneLineAndAFailureInsteadOfAnAbort) {
  tarvo::testing::app();
  struct Case {
    const char* what;
    QMap<QString, QString> env;
  } cases[] = {{"nothing set", {}},
               {"xcb asked for", {{"QT_QPA_PLATFORM", "xcb"}}},
               {"a display nobody serves", {{"DISPLAY", ":97"}, {"QT_QPA_PLATFORM", "xcb"}}}};
  for (const Case& c : cases) {
    ClientRun r = runClient({}, c.env);
    EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err.toStdString();
    EXPECT_EQ(r.err.trimmed().count('\n'), 0) << c.what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("tarvo-client: cannot open a window")) << c.what << ": " << r.err.toStdString();
  }
}

}  // namespace
