// What the client keeps between runs: the devices it opened, its window's place and size and the
// file dialogs' folders, and the command line that opens devices at start.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <future>
#include <sys/stat.h>

#include "../support/LanguageGuard.h"
#include "../support/FastTimings.h"
#include "../support/PrivateClient.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/CommandLine.h"
#include "app/ui/FileFolders.h"
#include "app/ui/Ipv4Field.h"
#include "app/ui/UserState.h"
#include "devsim/SimServer.h"
#include "livepage/ui/CTarvoMainClient.h"

using namespace tarvo;
using tarvo::testing::findNamed;

namespace {

// Binary mode keeps "\r\n" and odd bytes as given, and the temporary stream is closed, hence
// flushed, before the function returns.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Searches all descendants of the bar and compares the whole text, including the "&" of the
// mnemonic. Null if nothing matches.
QAction* menuAction(QMenuBar* bar, const QString& text) {
  for (QAction* a : bar->findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

struct Remembered : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // the window sets its own: restored after TearDown
  tarvo::testing::ScriptedOperator op;
  sim::SimServer server;
  uint16_t port = 0;
  QTemporaryDir dir;
  std::string statePath;

  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    // Port 0 asks for a free port; the one returned is then demanded for the second device as
    // well.
    port = server.addDevice("127.0.0.1", 0, std::make_shared<sim::SimDevice>(sim::SimDevice::Options{}));
    ASSERT_NE(port, 0);
    ASSERT_EQ(server.addDevice("127.0.0.2", port, std::make_shared<sim::SimDevice>(sim::SimDevice::Options{1})), port);
    // Only the path is composed here; no folder or file is created. The part after "state" is what
    // the real program appends to XDG_STATE_HOME in the last test.
    statePath = dir.filePath("state/tarvo-client/ClientState").toStdString();
  }
  void TearDown() override {
    server.stop();
    // The operator is a member of the fixture, so the global pointer to it must go before it does.
    setOperator(nullptr);
  }
  // The window is given the address of the state, so callers declare the state first and it
  // outlives the window. The window is returned without being shown.
  std::unique_ptr<CTarvoClientDlg> run(UserState& state) {
    AppConfig c;
    c.languageId = 2;
    c.ipText = "127.0.0.1";
    c.port = port;
    auto w = std::make_unique<CTarvoClientDlg>(c, tarvo::testing::fastTimings());
    w->setUserState(&state);
    return w;
  }
  static CTarvoMainClient* page(CTarvoClientDlg& w, int i) {
    return qobject_cast<CTarvoMainClient*>(w.tabSheet()->widget(i));
  }
  // Polled by qWaitFor, so it answers false instead of failing. The count is compared first, which
  // keeps the indexes below in range; titles must match in order.
  static bool shows(CTarvoClientDlg& w, const QStringList& titles) {
    if (w.tabSheet()->count() != titles.size()) return false;
    for (int i = 0; i < titles.size(); ++i) {
      if (w.tabSheet()->tabText(i) != titles[i]) return false;
      if (findNamed<QLabel>(page(w, i), "Status:")->text() != "Connected Device") return false;
    }
    return true;
  }
};

}  // namespace

TEST_F(Remembered, DevicesWindowAndFoldersComeBackAfterARestart) {
  const QString records = dir.filePath("records");
  ASSERT_TRUE(QDir().mkpath(records));
  // The same key must be used to store the folder and to look it up again.
  const QString kind = fileKind("txt Files (*.txt)|*.txt|All Files (*.*)|*.*||", "Records-1-2-3-4-5-6.txt");
  QByteArray geometry;
  {
    UserState first(statePath);
    EXPECT_TRUE(first.lastDevices().empty());
    auto w = run(first);
    w->show();
    w->setGeometry(40, 50, 900, 640);
    // Connect on the start page, twice, the second time with the address typed on the first device's page.
    for (const char* ip : {"127.0.0.1", "127.0.0.2"}) {
      // The last tab is the start page in the first round and the first device's page in the
      // second.
      CTarvoMainClient* pg = page(*w, w->tabSheet()->count() - 1);
      findNamed<Ipv4Field>(pg, "IP:")->setText(ip);
      findNamed<QLineEdit>(pg, "Port:")->setText(QString::number(port));
      pg->onConnect();
      ASSERT_TRUE(QTest::qWaitFor([&] { return w->tabSheet()->tabText(w->tabSheet()->count() - 1) == ip; }, 3000));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*w, {"127.0.0.1", "127.0.0.2"}); }, 5000));
    FileFolders folders;
    // Attached before the folders are used, so that they reach the state file.
    folders.keepIn(&first);
    // A file path goes in, and its folder is what startFolder() gives back later:
    // ".../records/Records-1.txt" yields ".../records".
    folders.used(kind, records + "/Records-1.txt");
    folders.usedFolder("folder", dir.path());
    // Taken before the close, for comparison with what the next run reads.
    geometry = w->saveGeometry();
    w->close();
    EXPECT_EQ(first.lastError(), "");
  }
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(statePath)));

  UserState second(statePath);
  const std::vector<DeviceAddress> expected{{"127.0.0.1", port}, {"127.0.0.2", port}};
  EXPECT_EQ(second.lastDevices(), expected);
  EXPECT_EQ(second.windowGeometry(), geometry);
  FileFolders folders;
  // Asked before keepIn(), which proves that the match below comes from the state file.
  EXPECT_NE(folders.startFolder(kind), records) << "without the kept state, the Documents folder";
  folders.keepIn(&second);
  EXPECT_EQ(folders.startFolder(kind), records);
  EXPECT_EQ(folders.startFolder("folder"), dir.path());
  {
    auto w = run(second);
    w->show();
    // The size set in the first run, not set again here.
    EXPECT_EQ(w->size(), QSize(900, 640));
    QAction* reconnect = menuAction(w->menuBar(), "&Reconnect Last Devices");
    ASSERT_NE(reconnect, nullptr);
    auto* menu = qobject_cast<QMenu*>(reconnect->parent());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "&File");
    EXPECT_EQ(w->menuBar()->actions().value(0), menu->menuAction()) << "File is the first menu";
    reconnect->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*w, {"127.0.0.1", "127.0.0.2"}); }, 5000));
    reconnect->trigger();  // both are open: nothing more, and no "IP is same"
    EXPECT_EQ(w->tabSheet()->count(), 2);
    // The streamed text is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(op.shown.empty()) << op.shown.front().text;
    w->close();
  }
  // A run that opens no device leaves the list for the next one.
  {
    UserState third(statePath);
    auto w = run(third);
    w->close();
  }
  // A fresh object, so the list comes from the file and not from memory.
  EXPECT_EQ(UserState(statePath).lastDevices(), expected);
}

TEST_F(Remembered, NothingRememberedIsSaid) {
  UserState none(statePath);
  auto w = run(none);
  menuAction(w->menuBar(), "&Reconnect Last Devices")->trigger();
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(op.shown[0].text, "No devices are remembered from the last run.");
  EXPECT_EQ(w->tabSheet()->count(), 1);
  w->close();
}

// The state file is anybody's: only what checks out is taken, and nothing blocks.
TEST_F(Remembered, AHostileStateFileGivesWhatChecksOut) {
  ASSERT_TRUE(QDir().mkpath(dir.filePath("state/tarvo-client")));
  write(statePath, std::string("device 10.0.0.1:80\n"
                               "device 999.1.1.1:80\ndevice 10.0.0.2:70000\ndevice 10.0.0.3\ndevice 10.0.0.4:x\n"
                               "device 010.0.0.5:80\ndevice 10.0.0.6:-1\ndevice 10.0.0.1:80\n"
                               "device 10.0.0.7:9011\r\n"
                               "folder %0A relative/path\nfolder \xff\xfe %2Ftmp\nzzz\n\x01\x02\n") +
                       std::string(300 * 1024, 'x') + "\ndevice 10.0.0.8:1\n");
  UserState s(statePath);
  EXPECT_EQ(s.lastDevices(), (std::vector<DeviceAddress>{{"10.0.0.1", 80}, {"10.0.0.7", 9011}}));
  // "%0A" in the file stands for a newline, so this asks for the very key whose folder was
  // relative.
  EXPECT_EQ(s.folder(QString::fromUtf8("\n")), "") << "a relative folder is not kept";

  // mkfifo fails on an existing path, so the file goes first.
  QFile::remove(QString::fromStdString(statePath));
  ASSERT_EQ(mkfifo(statePath.c_str(), 0600), 0);
  // Opening a FIFO that has no writer can block for good, so the read runs on its own thread and
  // the test can time out.
  auto read = std::async(std::launch::async, [this] { return UserState(statePath).lastDevices().size(); });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "reading a FIFO blocked";
    // A normal return would wait in the future's destructor for the stuck thread, so the process
    // ends at once.
    std::_Exit(1);
  }
  EXPECT_EQ(read.get(), 0u);
}

TEST(DeviceAddressText, AsConnectTakesIt) {
  struct Case {
    const char* text;
    bool ok;
    const char* ip;
    int port;
  } cases[] = {
      {"192.168.1.254", true, "192.168.1.254", 9011},
      {"10.0.0.5:80", true, "10.0.0.5", 80},
      {"127.0.0.1:0", true, "127.0.0.1", 0},
      {"127.0.0.1:65535", true, "127.0.0.1", 65535},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"256.0.0.1", false, "", 0},
      {"1.2.3", false, "", 0},
      {"host.example:80", false, "", 0},
      {"::1", false, "", 0},
      {"1.2.3.4:+80", false, "", 0},
      {" 1.2.3.4", false, "", 0},
      {"", false, "", 0},
      {"1.2.3.4:80:81", false, "", 0},
  };
  for (const Case& c : cases) {
    DeviceAddress d;
    // 9011 is the port for a text that names none, as in the first case. A given port may be 0 to
    // 65535.
    EXPECT_EQ(parseDeviceAddress(c.text, 9011, d), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(d, (DeviceAddress{c.ip, c.port})) << c.text;
    }
  }
}

TEST(DeviceCommandLine, ConnectAndReconnect) {
  tarvo::testing::app();
  struct Case {
    QStringList args;
    int exitCode;
    std::vector<std::string> connect;
    bool reconnect;
  } cases[] = {
      {{"tarvo-client", "--connect", "10.0.0.5"}, 0, {"10.0.0.5"}, false},
      {{"tarvo-client", "--connect", "10.0.0.5:80", "--connect", "10.0.0.6", "--reconnect"},
       0,
       {"10.0.0.5:80", "10.0.0.6"},
       true},
      {{"tarvo-client", "--reconnect"}, 0, {}, true},
      {{"tarvo-client", "--connect", "10.0.0.300"}, 2, {}, false},
      {{"tarvo-client", "--connect", "10.0.0.5:99999"}, 2, {}, false},
      {{"tarvo-client", "--connect"}, 2, {}, false},
      {{"tarvo-client", "--export-archive", "a.csv", "--reconnect"}, 2, {}, false},
  };
  for (const Case& c : cases) {
    CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.exitCode, c.exitCode) << c.args.join(' ').toStdString() << cl.err.toStdString();
    // One bad address refuses the whole command line, with a message and no window; the other
    // fields are not compared then.
    if (c.exitCode) {
      EXPECT_EQ(cl.action, CommandLine::Action::Exit);
      EXPECT_FALSE(cl.err.isEmpty());
      continue;
    }
    EXPECT_EQ(cl.action, CommandLine::Action::OpenWindow);
    EXPECT_EQ(cl.connect, c.connect);
    EXPECT_EQ(cl.reconnect, c.reconnect);
  }
  QString help = parseCommandLine({"tarvo-client", "--help"}).out;
  EXPECT_TRUE(help.contains("--connect <address>")) << help.toStdString();
  EXPECT_TRUE(help.contains("--reconnect")) << help.toStdString();
}

// The real program: --connect opens the device at start, the state it leaves names it, and the
// next start with --reconnect opens it again.
TEST_F(Remembered, TheProgramConnectsAtStartAndReconnectsNextTime) {
  tarvo::testing::PrivateClient client(TARVO_CLIENT_BIN, dir.path(), "[Language]\nLang=2\n");
  ASSERT_TRUE(client.ready());
  QProcessEnvironment env = client.environment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // Makes the program's state file the one at statePath, which this test reads itself.
  env.insert("XDG_STATE_HOME", dir.filePath("state"));
  // A failed ASSERT leaves only this lambda, and the test goes on.
  auto start = [&](const QStringList& args, QProcess& p) {
    p.setProcessEnvironment(env);
    p.start(client.program(), args);
    ASSERT_TRUE(p.waitForStarted(10000));
  };
  {
    QProcess p;
    start({"--connect", "127.0.0.2:" + QString::number(port)}, p);
    // The server lives in this process, so its count shows the connection without asking the
    // program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() >= 1; }, 15000)) << "no connection";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(statePath)); }, 5000));
    p.terminate();  // the device was kept when it was opened, not only at a clean end
    p.waitForFinished(10000);
    if (p.state() != QProcess::NotRunning) p.kill();
  }
  // The first program's connection must be gone, or the check after the restart could be met by
  // the old one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 10000));
  EXPECT_EQ(UserState(statePath).lastDevices(), (std::vector<DeviceAddress>{{"127.0.0.2", port}}));
  {
    QProcess p;
    // No address is passed, so the connection can only come from what the first run kept.
    start({"--reconnect"}, p);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() >= 1; }, 15000)) << "not reconnected";
    // Nothing reads the state after this, so a clean end is not needed.
    p.kill();
    p.waitForFinished(10000);
  }
}
