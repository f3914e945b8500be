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

#include "../support/LanguageGuard.h"
#include "../support/PrivateClient.h"
#include "../support/QtTestMain.h"
#include <QLabel>

#include "app/ui/CAboutDlg.h"
#include "app/ui/ClientConfigFile.h"
#include "app/ui/CommandLine.h"
#include "app/Texts.h"

using namespace tarvo;

namespace {

// Replaces whatever the file held. The folder must already exist, since ofstream makes none, and
// the file is closed when the statement ends, so the next line can read it.
void write(const QString& path, const std::string& text) {
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// Four places for a ClientConfig.ini under one temporary root: beside the program, the user's
// folder and two system folders. The first is passed as an argument, the others are found through
// the XDG variables.
struct ConfigPlaces : ::testing::Test {
  QTemporaryDir root;
  QString exeDir, home, system1, system2;
  // Read while the fixture is constructed, before SetUp overwrites both variables.
  QByteArray oldHome = qgetenv("XDG_CONFIG_HOME"), oldDirs = qgetenv("XDG_CONFIG_DIRS");

  void SetUp() override {
    tarvo::testing::app();
    exeDir = root.filePath("exe");
    home = root.filePath("home");
    system1 = root.filePath("sys1");
    system2 = root.filePath("sys2");
    // Only the folders are made. Each test starts without a configuration file and writes the ones
    // it needs.
    for (const QString& d : {exeDir, home + "/tarvo-client", system1 + "/tarvo-client", system2 + "/tarvo-client"})
      ASSERT_TRUE(QDir().mkpath(d));
    qputenv("XDG_CONFIG_HOME", home.toUtf8());
    // The variable holds a list separated by colons, in which an earlier folder takes precedence
    // over a later one.
    qputenv("XDG_CONFIG_DIRS", (system1 + ":" + system2).toUtf8());
  }
  void TearDown() override {
    qputenv("XDG_CONFIG_HOME", oldHome);
    qputenv("XDG_CONFIG_DIRS", oldDirs);
  }
  // Works the list out anew at each call, so a change of the environment within a test takes
  // effect.
  std::vector<std::string> places() { return clientConfigCandidates(exeDir.toStdString()); }
  AppConfig loaded() { return loadClientConfig(places()); }
};

TEST_F(ConfigPlaces, ExecutableFolderThenUserThenSystemDirsInOrder) {
  std::vector<std::string> expected{(exeDir + "/ClientConfig.ini").toStdString(),
                                    (home + "/tarvo-client/ClientConfig.ini").toStdString(),
                                    (system1 + "/tarvo-client/ClientConfig.ini").toStdString(),
                                    (system2 + "/tarvo-client/ClientConfig.ini").toStdString()};
  EXPECT_EQ(places(), expected);
  EXPECT_TRUE(loaded().filesRead.empty()) << "none there";
  // Each file added earlier in the order takes a key the later ones have from them.
  for (int i = 3; i >= 0; --i) {
    // The port tells which file won: file 2 says 1002. Going from the last place to the first,
    // each new file stands ahead of all those already there, so its port must be the one loaded.
    write(QString::fromStdString(expected[i]), "[Network]\nPort=" + std::to_string(1000 + i) + "\n");
    AppConfig c = loaded();
    EXPECT_EQ(c.port, 1000 + i);
    // A file whose only key is overridden still counts as read: at i = 2 the list holds files 2
    // and 3.
    EXPECT_EQ(c.filesRead, std::vector<std::string>(expected.begin() + i, expected.end()));
  }
}

// Key by key: each key from the first place that has it, names in any case, an empty value
// counting as a value; a user file holding only Lang leaves the system's address in force.
TEST_F(ConfigPlaces, MergeTableKeyByKey) {
  // One key per row, with its value in each of the three files. nullptr leaves the key out of that
  // file, while "" writes it with nothing after the equals sign.
  struct Row {
    const char* section;
    const char* key;
    const char* beside;  // nullptr: not in that file
    const char* user;
    const char* system;
  } rows[] = {
      {"Language", "Lang", nullptr, "2", nullptr},
      {"Network", "IP", nullptr, nullptr, "10.0.0.3"},
      {"Network", "Port", "81", "82", "83"},
      {"Language", "Func", nullptr, "1", "0"},
      {"Engineer", "User", "beside", nullptr, "system"},
      {"Video", "Dir", nullptr, nullptr, nullptr},
      {"Archive", "Enabled", "", "1", "1"},
      {"Archive", "Url", nullptr, "sqlite:/user", "sqlite:/system"},
  };
  // Each place spells the names its own way.
  auto spell = [](std::string name, int place) {
    // Place 0 writes capitals, place 1 small letters and place 2 the name as given: LANG, lang,
    // Lang. A loader that compared names by exact case would miss keys here.
    for (char& ch : name)
      ch = place == 0 ? static_cast<char>(std::toupper(ch)) : place == 1 ? static_cast<char>(std::tolower(ch)) : ch;
    return name;
  };
  const QString files[] = {exeDir + "/ClientConfig.ini", home + "/tarvo-client/ClientConfig.ini",
                           system1 + "/tarvo-client/ClientConfig.ini"};
  for (int place = 0; place < 3; ++place) {
    std::string text = "; place " + std::to_string(place) + "\n";
    for (const Row& r : rows) {
      const char* v = place == 0 ? r.beside : place == 1 ? r.user : r.system;
      // Each row writes its own section header, so a section can occur twice in one file: the
      // user's has [language] once for Lang and again for Func. Both parts must count.
      if (v) text += "[" + spell(r.section, place) + "]\n" + spell(r.key, place) + "=" + v + "\n";
    }
    write(files[place], text);
  }
  AppConfig c = loaded();
  EXPECT_EQ(c.languageId, 2);
  EXPECT_EQ(c.ipText, "10.0.0.3");
  // All three files have a Port, 81, 82 and 83, and the first place wins.
  EXPECT_EQ(c.port, 81);
  EXPECT_EQ(c.func, 1);
  EXPECT_EQ(c.engineerUser, "beside");
  // No file has this key, so it keeps its default, the empty text.
  EXPECT_EQ(c.videoDir, "");
  EXPECT_FALSE(c.archiveEnabled) << "an empty value beside the program reads 0 and hides the later ones";
  // Enabled came from the file beside the program, yet Url comes from the user's. Keys of one
  // section are resolved separately.
  EXPECT_EQ(c.archiveUrl, "sqlite:/user");
  EXPECT_EQ(c.filesRead,
            (std::vector<std::string>{files[0].toStdString(), files[1].toStdString(), files[2].toStdString()}));

  // The case of the issue: only Lang in the user's file, the address from the system's.
  QFile::remove(files[0]);
  write(files[1], "[Language]\nLang=2\n");
  write(files[2], "[Network]\nIP=10.1.2.3\nPort=7000\n");
  c = loaded();
  EXPECT_EQ(c.languageId, 2);
  EXPECT_EQ(c.ipText, "10.1.2.3");
  EXPECT_EQ(c.port, 7000);
  EXPECT_EQ(c.filesRead, (std::vector<std::string>{files[1].toStdString(), files[2].toStdString()}));
}

// A Lang in a file read before the user's hides the one the language menu writes there.
TEST_F(ConfigPlaces, LanguageSetBeforeTheUserFile) {
  const std::string user = userClientConfigPath();
  EXPECT_EQ(user, (home + "/tarvo-client/ClientConfig.ini").toStdString());
  // The user's file and a later one both have a Lang here, but only files ahead of the user's can
  // hide its value.
  write(QString::fromStdString(user), "[Language]\nLang=0\n");
  write(system1 + "/tarvo-client/ClientConfig.ini", "[Language]\nLang=2\n");
  EXPECT_EQ(languageSetBefore(places(), user), "") << "the user's own and later files do not count";
  // A file ahead of the user's that has no Lang hides nothing.
  write(exeDir + "/ClientConfig.ini", "[Network]\nPort=80\n");
  EXPECT_EQ(languageSetBefore(places(), user), "");
  // Section and key are found in any case, and a Lang with an empty value counts as set. The
  // result is the path of the file that hides the user's choice.
  write(exeDir + "/ClientConfig.ini", "[network]\nPort=80\n[LANGUAGE]\nlang=\n");
  EXPECT_EQ(languageSetBefore(places(), user), (exeDir + "/ClientConfig.ini").toStdString());
  EXPECT_EQ(loaded().languageId, 0) << "an empty Lang beside the program reads 0 and wins";
}

TEST_F(ConfigPlaces, UnsetUserFolderIsHomeConfig) {
  // The variables are removed, not emptied, so the fallbacks apply: .config in the home folder,
  // and /etc/xdg as the only system folder. That makes three places instead of four.
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_CONFIG_DIRS");
  auto c = clientConfigCandidates(exeDir.toStdString());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1], (QDir::homePath() + "/.config/tarvo-client/ClientConfig.ini").toStdString());
  EXPECT_EQ(c[2], "/etc/xdg/tarvo-client/ClientConfig.ini");
}

// Anything that is not a regular file reads as the defaults, without blocking start-up.
TEST_F(ConfigPlaces, NonRegularFilesGiveDefaultsAtOnce) {
  // Opening a FIFO to read normally waits until somebody opens it to write, which nobody does
  // here.
  QString fifo = exeDir + "/ClientConfig.ini";
  ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
  QString folder = root.filePath("folder.ini");
  ASSERT_TRUE(QDir().mkpath(folder));
  // A FIFO could block on opening, a folder cannot be read as a file, and /dev/zero never ends.
  for (const std::string& path : {fifo.toStdString(), folder.toStdString(), std::string("/dev/zero")}) {
    // The read runs on a thread of its own, so that the test can give up on it after ten seconds.
    // The path is captured by value, as the thread must not depend on the loop variable.
    auto read = std::async(std::launch::async, [path] { return loadClientConfig(path); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << path << ": reading blocked";
      // A normal return would hang as well: the destructor of a future from std::async waits for
      // its thread.
      std::_Exit(1);  // the reader is stuck in open() or read(); nothing can end it
    }
    AppConfig c = read.get();
    EXPECT_EQ(c.port, 9011) << path;
    EXPECT_EQ(c.ipText, "192.168.1.254") << path;
  }
  // The FIFO still lies beside the program, so this load meets it first and must go on to the
  // user's file.
  write(home + "/tarvo-client/ClientConfig.ini", "[Network]\nPort=81\n");
  AppConfig c = loaded();
  EXPECT_EQ(c.port, 81) << "a FIFO beside the program is passed over";
  EXPECT_EQ(c.filesRead, std::vector<std::string>{(home + "/tarvo-client/ClientConfig.ini").toStdString()});
}

TEST_F(ConfigPlaces, OnlyTheFirstMegabyteIsRead) {
  QString big = exeDir + "/ClientConfig.ini";
  // The comment line holds 1 << 20 = 1,048,576 letters, which alone fill a megabyte. IP stands
  // before it and is read; Port begins after the limit and is not.
  write(big, "[Network]\nIP=10.0.0.5\n;" + std::string(1 << 20, 'x') + "\nPort=80\n");
  AppConfig c = loadClientConfig(big.toStdString());
  EXPECT_EQ(c.ipText, "10.0.0.5");
  // The file's 80 lies beyond the limit, so the default stays.
  EXPECT_EQ(c.port, 9011);
}

// Help > About names the files the settings came from, in the order they were read.
TEST(AboutBox, ListsTheFilesRead) {
  // Each case sets another language; the guard puts the first one back at the end.
  const tarvo::testing::LanguageGuard language;
  tarvo::testing::app();
  struct Case {
    int lang;
    std::vector<std::string> read;
    QString shown;
  } cases[] = {
      {2,
       {"/opt/t/ClientConfig.ini", "/home/u/.config/tarvo-client/ClientConfig.ini"},
       "Configuration read from (each key from the first that has it):\n/opt/t/ClientConfig.ini\n"
       "/home/u/.config/tarvo-client/ClientConfig.ini"},
      {2, {}, "No configuration file was read: every setting has its default."},
      {0,
       {"/etc/xdg/tarvo-client/ClientConfig.ini"},
       QString::fromUtf8(
           "Configuración leída de (cada clave del primero que la tiene):\n/etc/xdg/tarvo-client/ClientConfig.ini")},
      {1, {"<b>/x</b>"}, QString::fromUtf8("配置读取自(每个键取自第一个含有它的文件):\n<b>/x</b>")},
  };
  // The configuration is shared by the whole process, so it is kept here and put back after the
  // last case.
  const AppConfig saved = appConfig();
  for (const Case& c : cases) {
    AppConfig config;
    config.filesRead = c.read;
    setAppConfig(config);
    setLanguageId(c.lang);
    // Made after the configuration and the language are set, so that its constructor already sees
    // both.
    CAboutDlg about;
    auto* label = about.findChild<QLabel*>("configFilesRead");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), c.shown);
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << "a path is shown as it is";
  }
  setAppConfig(saved);
}

TEST(CommandLineParse, Cases) {
  tarvo::testing::app();
  QCoreApplication::setApplicationName("tarvo-client");
  // A made-up version: finding it in the output of --version shows that the text is taken from the
  // application's own setting.
  QCoreApplication::setApplicationVersion("9.8.7");
  // outHas and errHas are texts the output must contain. nullptr is stricter than no check: that
  // output must then be empty.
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
       CommandLine::Action::ExportArchive,
       0,
       nullptr,
       nullptr},
      {{"tarvo-client", "--device", "10.0.0.5"}, CommandLine::Action::Exit, 2, nullptr, "--export-archive"},
      {{"tarvo-client", "--export-archive"}, CommandLine::Action::Exit, 2, nullptr, "export-archive"},
  };
  for (const Case& c : cases) {
    CommandLine cl = parseCommandLine(c.args);
    QString what = c.args.join(' ');
    EXPECT_EQ(cl.action, c.action) << what.toStdString();
    EXPECT_EQ(cl.exitCode, c.exitCode) << what.toStdString();
    // Help and version belong on the standard output and complaints on the error output. Each row
    // checks both, so a message on the wrong side fails.
    EXPECT_TRUE(c.outHas ? cl.out.contains(c.outHas) : cl.out.isEmpty()) << cl.out.toStdString();
    EXPECT_TRUE(c.errHas ? cl.err.contains(c.errHas) : cl.err.isEmpty()) << cl.err.toStdString();
  }
  // Options that were not given come back as empty strings, not as an error.
  CommandLine e = parseCommandLine({"tarvo-client", "--export-archive", "a.csv", "--to", "2013-05-09"});
  EXPECT_EQ(e.exportArchive.file, "a.csv");
  EXPECT_EQ(e.exportArchive.device, "");
  EXPECT_EQ(e.exportArchive.from, "");
  EXPECT_EQ(e.exportArchive.to, "2013-05-09");
}

TEST(CommandLineParse, HelpListsEveryConfigPlaceInOrder) {
  tarvo::testing::app();
  QString help = parseCommandLine({"tarvo-client", "--help"}).out;
  // indexOf gives -1 for a text that is missing, and -1 is never greater than `last`. So the one
  // comparison below catches both a missing place and a wrong order.
  int last = -1;
  for (const std::string& c : clientConfigCandidates()) {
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
  // Manual pages write an option's hyphens as \-, so --help stands there as \-\-help. Dropping the
  // backslashes makes the names comparable.
  QString man = QString::fromUtf8(page.readAll()).remove(QLatin1Char('\\'));
  QString help = parseCommandLine({"tarvo-client", "--help"}).out;
  // Two hyphens, a small letter and at least one more letter or hyphen; short options such as -h
  // do not match.
  QRegularExpression option("--([a-z][a-z-]+)");
  int seen = 0;
  for (auto it = option.globalMatch(help); it.hasNext(); ++seen) {
    QString name = it.next().captured(0);
    if (name == "--help-all") continue;  // Qt's own
    EXPECT_TRUE(man.contains(name)) << name.toStdString() << " is not in the manual page";
  }
  // Guards against a help text in which the pattern finds nothing. The count includes --help-all,
  // since `continue` still runs the loop's ++seen.
  EXPECT_GE(seen, 2);
}

// The real program, in a folder of its own with an empty ClientConfig.ini, with no display at all.
struct ClientRun {
  // The program's own exit code, or -1 if it crashed and -2 if it could not be set up and was
  // never started.
  int exitCode;
  QString out, err;
};
// The folder is temporary and gone when the function returns. What programOut and userConfigOut
// receive are therefore paths to compare with the output, not files to open.
ClientRun runClient(const QStringList& args, const QMap<QString, QString>& env, QString* programOut = nullptr,
                    QString* userConfigOut = nullptr, const QByteArray& config = "") {
  QTemporaryDir dir;
  tarvo::testing::PrivateClient client(TARVO_CLIENT_BIN, dir.path(), config);
  if (!client.ready()) return {-2, {}, "the client could not be put into " + dir.path()};
  if (programOut) *programOut = client.program();
  if (userConfigOut) *userConfigOut = client.userConfigHome();
  QProcess p;
  QProcessEnvironment e = client.environment();
  // Removed so that a display of the machine running the tests is not inherited.
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(v);
  // Comes after the removal, so that a case can set one of the removed variables itself, as the
  // xcb ones do.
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
  // If the user's path were missing, its index would be -1 and the comparison would fail, so both
  // paths are required as well as their order.
  EXPECT_TRUE(help.out.contains(beside) && help.out.indexOf(beside) < help.out.indexOf(user)) << help.out.toStdString();
  // Only the (empty) file beside the program is there, and it is named as the one read.
  EXPECT_TRUE(help.out.contains("Read now, in this order:\n  " + beside + "\n")) << help.out.toStdString();
  ClientRun version = runClient({"--version"}, {});
  EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
  // Only the name is compared, so the test need not change with each new version.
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
    // A crash would give -1 from runClient, so 1 means that the program ended by itself and
    // reported a failure.
    EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err.toStdString();
    // After trimming, no line break may be left, which allows one line of text at most.
    EXPECT_EQ(r.err.trimmed().count('\n'), 0) << c.what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("tarvo-client: cannot open a window")) << c.what << ": " << r.err.toStdString();
  }
}

// An export from an archive that was never made says so, and makes neither the archive nor the file.
TEST(ClientWithoutDisplay, ExportWithoutAnArchiveFails) {
  tarvo::testing::app();
  // Handed to the program as XDG_DATA_HOME, so the default archive is looked for under this folder
  // and not among the user's own data.
  QTemporaryDir data;
  const QString csv = data.filePath("out.csv");
  struct Case {
    const char* what;
    // Lang=2 selects English, which the message compared below depends on.
    QByteArray config;
    QString archive;
  } cases[] = {
      {"the default file", "[Language]\nLang=2\n", data.filePath("tarvo-client/records.sqlite")},
      {"a file named by Url",
       "[Language]\nLang=2\n[Archive]\nUrl=sqlite:" + data.filePath("a/b.sqlite").toUtf8() + "\n",
       data.filePath("a/b.sqlite")},
  };
  for (const Case& c : cases) {
    ClientRun r = runClient({"--export-archive", csv}, {{"XDG_DATA_HOME", data.path()}}, nullptr, nullptr, c.config);
    EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("there is no records archive at " + c.archive)) << c.what << ": " << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("records written")) << c.what << ": " << r.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(csv)) << c.what;
    // Opening a database can create its file. The export must find out that there is no archive
    // without leaving an empty one behind.
    EXPECT_FALSE(QFileInfo::exists(c.archive)) << c.what;
  }
}

TEST(EngineerLogin, TheConfiguredUserWithThePasswordOfTheConfiguredHashOnly) {
  // Left at its defaults, which already name an engineer user and a password hash.
  AppConfig factory;
  AppConfig upper;  // a hash written in capitals is the same hash
  upper.engineerPasswordSha256 = "7B5F4D2A298E09B2130C752F411E3B0AB23ED2D57CC257C42666D8C549758AC8";
  AppConfig other;
  // Only the name changes and the default hash stays, so the same password now belongs to the new
  // name and no longer to the old one.
  other.engineerUser = "depot";
  struct Case {
    const AppConfig& config;
    const char* user;
    const char* password;
    bool engineer;
  } cases[] = {
      {factory, "pelnordis", "40719353", true},
      {upper, "pelnordis", "40719353", true},
      {factory, "pelnordis", "40719354", false},
      {factory, "Pelnordis", "40719353", false},
      {factory, "", "", false},
      {other, "pelnordis", "40719353", false},
      {other, "depot", "40719353", true},
  };
  // The user name must match in exact case, while the case of the hash does not matter. Empty
  // input is no way in either.
  for (const Case& c : cases)
    EXPECT_EQ(isEngineerLogin(c.config, c.user, c.password), c.engineer) << c.user << " / " << c.password;
}

}  // namespace
