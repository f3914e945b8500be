#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/LanguageGuard.h"
#include "../support/QtTestMain.h"
#include "../support/FastTimings.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "devsim/SimServer.h"
#include "app/ui/CProgressBar.h"
#include "livepage/ui/CTarvoMainClient.h"
#include "livepage/ui/CameraPanel.h"
#include "livepage/ui/PageMaintenance.h"
#include "livepage/ProcessCtrl.h"

using namespace tarvo;
using tarvo::testing::findNamed;

namespace {

Timings fast(int firstPictureDelayMs = 5000) {
  Timings t = tarvo::testing::fastTimings(firstPictureDelayMs);
  t.timeoutMs = 400;
  t.heartbeatMs = 200;
  t.clockMs = 100;
  t.doorsMs = 100;
  t.recordCountMs = 200;
  t.cameraStatusMs = 200;
  t.uploadIdleMs = 400;
  t.uploadResultWaitMs = 2000;
  return t;
}

struct PageTest : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // the window sets its own: restored after TearDown
  // A derived fixture sets these before SetUp.
  int uploadIdleMs = 400;
  int firstPictureDelayMs = 5000;  // keeps picture traffic out, and a new link waits this long after a drop
  tarvo::testing::ScriptedOperator op;
  sim::SimServer server;
  std::shared_ptr<sim::SimDevice> dev = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  std::unique_ptr<CTarvoClientDlg> window;
  QTemporaryDir dir;

  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    uint16_t port = server.addDevice("127.0.0.1", 0, dev);
    ASSERT_NE(port, 0);
    AppConfig c;
    c.languageId = 2;
    c.ipText = "127.0.0.1";
    c.port = port;
    Timings t = fast(firstPictureDelayMs);
    t.uploadIdleMs = uploadIdleMs;
    window = std::make_unique<CTarvoClientDlg>(c, t);
    page()->onConnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->tabText(0) == "127.0.0.1" && connected(); }, 3000));
  }
  void TearDown() override {
    window->shutdownLinks();
    window.reset();
    server.stop();
    setOperator(nullptr);
  }
  CTarvoMainClient* page() { return qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(0)); }
  bool connected() {
    return window->slotTable().slot(0).connected.load() == 1 && window->slotTable().slot(0).socket.load() >= 0;
  }
  PageMaintenance& maintenance() { return static_cast<PageMaintenance&>(page()->maintenance()); }
  CameraPanel* camera() { return page()->findChild<CameraPanel*>(); }
  // Sets one of the simulator's upload settings while it serves.
  template <typename F>
  void device(F&& change) {
    std::lock_guard<std::mutex> lock(dev->mutex);
    change(dev->maintenance);
  }
  size_t received(uint32_t code, int block) {
    size_t n = 0;
    for (auto& r : dev->received()) n += r.code == code && r.block == block;
    return n;
  }
  QString label(const char* name) { return findNamed<QLabel>(page(), name)->text(); }
  std::string file(const char* name, const QByteArray& content) {
    QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path.toStdString();
  }
  bool waitShown(size_t n, int ms = 3000) {
    return QTest::qWaitFor([&] { return op.shown.size() >= n; }, ms);
  }
  // The upload blocks the device received: block number and length.
  std::vector<std::pair<int, size_t>> blocks(uint32_t code) {
    std::vector<std::pair<int, size_t>> out;
    for (auto& r : dev->received())
      if (r.code == code) out.emplace_back(r.block, r.payload.size());
    return out;
  }
};

// Long enough that no upload is given up before the device has had its say, even on a loaded machine.
struct PatientPageTest : PageTest {
  void SetUp() override {
    uploadIdleMs = 4000;
    PageTest::SetUp();
  }
};

// Links that come back at once after a drop (the pictures flow then).
struct ReconnectingPageTest : PageTest {
  void SetUp() override {
    uploadIdleMs = 4000;
    firstPictureDelayMs = 40;
    PageTest::SetUp();
  }
};

}  // namespace

TEST_F(PageTest, LiveValuesArriveAndTimersPollAtTheirRates) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return label("clock") != "0000-00-00  00:00:00"; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return label("Lat:").endsWith("(N)"); }, 2000));
  dev->clearReceived();
  // A second's worth of the fastest timer: the rates are compared with one another, not the clock.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dev->requestCounts()[CMD_DOOR_STATUS] >= 10; }, 20000));
  auto counts = dev->requestCounts();
  // Timers B and C every 100 ms, A, D and E every 200 ms here.
  EXPECT_NEAR(counts[CMD_DOOR_STATUS], counts[CMD_GPS], 1);
  EXPECT_NEAR(counts[CMD_GET_CLOCK], counts[CMD_DOOR_STATUS], 2);
  EXPECT_NEAR(counts[CMD_STATUS_VALUE], counts[CMD_RECORD_COUNT], 1);
  EXPECT_NEAR(counts[CMD_DOOR_STATUS], 2 * counts[CMD_RECORD_COUNT], 3);
  EXPECT_NEAR(counts[CMD_HEARTBEAT], counts[CMD_CAMERA_PARAM_STATUS], 2);
  EXPECT_EQ(label("Total:"), QString::number(dev->recordCount));
}

TEST_F(PageTest, SetTimeSendsThePcClockAndResetCounterChannelOne) {
  op.clock.tm_wday = 0;  // a Sunday
  QLabel* note = page()->findChild<QLabel*>("timeNote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isHidden());
  page()->onSetTime();
  EXPECT_EQ(note->text(), "Setting the device's time…");
  page()->onResetCounter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dev->requestCounts()[CMD_RESET_COUNTER] == 1; }, 2000));
  for (auto& r : dev->received()) {
    if (r.code == CMD_SET_CLOCK) {
      ASSERT_EQ(r.payload.size(), 28u);
      int32_t v[7];
      std::memcpy(v, r.payload.data(), 28);
      EXPECT_EQ(v[0], 2026);
      EXPECT_EQ(v[1], 3);
      EXPECT_EQ(v[2], 5);
      EXPECT_EQ(v[3], 1);
      EXPECT_EQ(v[4], 7);
      EXPECT_EQ(v[5], 8);
      EXPECT_EQ(v[6], 9);
    }
    if (r.code == CMD_RESET_COUNTER) {
      EXPECT_EQ(r.channel, 1);
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return label("clock").startsWith("2026-3-5  7:8:"); }, 2000));
  // The page says so once the device's clock shows the PC's time.
  EXPECT_TRUE(QTest::qWaitFor([&] { return note->text().startsWith("Time set: the device reads 7:08:"); }, 3000))
      << note->text().toStdString();
  EXPECT_FALSE(note->isHidden());
}

TEST_F(PageTest, SystemUploadBlocksProgressAndResults) {
  struct Case {
    int size;
    bool extraAck;
    int32_t result;
    std::vector<std::pair<int, size_t>> blocks;
    const char* message;
  } cases[] = {
      {3000, false, 1, {{0, 4}, {1, 1428}, {2, 1428}, {3, 144}}, "Update system success, Please Wait Device Restart!"},
      {1428, true, 0, {{0, 4}, {1, 1428}, {2, 0}}, "Update system failed!"},
      {0, false, -1, {{0, 4}, {1, 0}}, "Version error!"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.size);
    dev->clearReceived();
    dev->maintenance.extraAck = c.extraAck;
    dev->maintenance.upgradeResult = c.result;
    op.shown.clear();
    op.files = {file("system.bin", QByteArray(c.size, 'S'))};
    maintenance().onUpdateSystem();
    EXPECT_EQ(op.fileFilters.back(), "All File(*.bin)|*.bin||");
    EXPECT_TRUE(progressWindowOpen());
    EXPECT_EQ(g_processCtrl.maxV.load(), c.size);
    ASSERT_TRUE(waitShown(1));
    EXPECT_EQ(op.shown[0].text, c.message);
    EXPECT_FALSE(progressWindowOpen());
    EXPECT_EQ(g_processCtrl.curPos.load(), c.size);
    EXPECT_EQ(blocks(CMD_SYSTEM_UPGRADE), c.blocks);
    EXPECT_FALSE(maintenance().uploadHeld());  // the final reply released the file
  }
}

TEST_F(PageTest, ScriptUploadHasNoProgressWindow) {
  dev->maintenance.upgradeResult = 0;
  op.files = {file("run.sh", QByteArray(2000, 's'))};
  g_processCtrl.set(0, 0, 0, 0);
  maintenance().onUpdateShell();
  EXPECT_EQ(op.fileFilters.back(), "All File(*.sh)|*.sh||");
  EXPECT_FALSE(progressWindowOpen());
  ASSERT_TRUE(waitShown(1));
  EXPECT_EQ(op.shown[0].text, "Update Shell failed!");
  EXPECT_EQ(g_processCtrl.maxV.load(), 0);
  EXPECT_EQ(blocks(CMD_SCRIPT_UPGRADE), (std::vector<std::pair<int, size_t>>{{0, 4}, {1, 1428}, {2, 572}}));
}

TEST_F(PageTest, UploadFileProblems) {
  op.files = {std::nullopt};
  maintenance().onUpdateSystem();
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(op.shown[0].text, "Open File Failed!");
  EXPECT_EQ(op.shown[0].modality, Modality::System);
  op.files = {dir.filePath("missing.bin").toStdString()};
  maintenance().onUpdateSystem();
  ASSERT_EQ(op.shown.size(), 2u);
  EXPECT_EQ(op.shown[1].modality, Modality::Window);  // a file that cannot be opened: not system-modal
  QTest::qWait(100);                                  // nothing may be sent: a short span
  EXPECT_TRUE(blocks(CMD_SYSTEM_UPGRADE).empty());
}

// Resident memory of this process, in bytes.
long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The second number is the resident size in pages, hence the multiplication by the page size
    // below.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

TEST_F(PageTest, LargestUpdateFileIsSentBlockByBlockWithoutBeingHeldInMemory) {
  // 2 GiB - 1 bytes, the most a signed 32-bit length can announce; sparse, so it costs no disk.
  QString path = dir.filePath("large.bin");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(0x7FFFFFFF));
  }
  long before = residentBytes();
  op.files = {path.toStdString()};
  maintenance().onUpdateSystem();
  EXPECT_EQ(g_processCtrl.maxV.load(), 0x7FFFFFFF);
  ASSERT_TRUE(QTest::qWaitFor([&] { return blocks(CMD_SYSTEM_UPGRADE).size() >= 4; }, 3000));
  auto sent = blocks(CMD_SYSTEM_UPGRADE);
  EXPECT_EQ(sent[0], (std::pair<int, size_t>{0, 4}));
  EXPECT_EQ(sent[1], (std::pair<int, size_t>{1, 1428}));
  // Reading the whole file would hold 2 GiB; a block at a time holds a few kilobytes (what the
  // simulator keeps of the blocks it got is in this process too, hence the margin).
  EXPECT_LT(residentBytes() - before, 256L << 20);
  EXPECT_TRUE(op.shown.empty());
}

TEST_F(PageTest, UpdateFilesThatCannotBeAnnouncedOrReadAreRefused) {
  QString tooLarge = dir.filePath("too-large.bin");  // 2 GiB: one byte more than a length can say
  {
    QFile f(tooLarge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(0x80000000LL));
  }
  QString fifo = dir.filePath("fifo.bin");  // opening it for reading would wait for a writer
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  for (const QString& path : {tooLarge, fifo, dir.path()}) {
    SCOPED_TRACE(path.toStdString());
    op.shown.clear();
    op.files = {path.toStdString()};
    maintenance().onUpdateSystem();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, "Open File Failed!");
    EXPECT_EQ(op.shown[0].modality, Modality::Window);
    EXPECT_FALSE(maintenance().uploadHeld());
  }
  QTest::qWait(100);  // nothing may be sent: a short span
  EXPECT_TRUE(blocks(CMD_SYSTEM_UPGRADE).empty());
}

// A device that has the whole image but is slow with its result must not be given up. At 700 ms
// the result comes within the 2000 ms wait and is the only message; at 3500 ms the notice appears
// first and the real result must still follow.
TEST_F(PageTest, DeviceWritingItsImageIsNeverReportedAbandoned) {
  const char* writing =
      "The device has not reported the result of the update yet; it may still be writing it: do not switch the "
      "device off.";
  struct Case {
    int resultDelayMs;  // the device writes this long before its result (the page waits 2000 ms)
    std::vector<std::string> shown;
  } cases[] = {
      {700, {"Update system success, Please Wait Device Restart!"}},
      {3500, {writing, "Update system success, Please Wait Device Restart!"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.resultDelayMs);
    {
      std::lock_guard<std::mutex> lock(dev->mutex);
      dev->maintenance.resultDelayMs = c.resultDelayMs;
    }
    op.shown.clear();
    op.files = {file("system.bin", QByteArray(5000, 'S'))};
    maintenance().onUpdateSystem();
    // The notice begins with \"The device\", so only the final result, which begins with
    // \"Update\", ends the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !op.shown.empty() && op.shown.back().text.rfind("Update", 0) == 0; },
                                c.resultDelayMs + 3000));
    std::vector<std::string> texts;
    for (auto& m : op.shown) texts.push_back(m.text);
    EXPECT_EQ(texts, c.shown);
    EXPECT_FALSE(progressWindowOpen());
    EXPECT_FALSE(maintenance().uploadHeld());
  }
}

// Here the blocks themselves go unanswered, so unlike in the test above the upload is given up,
// and the progress window has to close with it.
TEST_F(PageTest, SilentDeviceDoesNotLeaveTheProgressWindowForever) {
  dev->maintenance.answerUploads = false;
  op.files = {file("system.bin", QByteArray(5000, 'S'))};
  maintenance().onUpdateSystem();
  EXPECT_TRUE(progressWindowOpen());
  ASSERT_TRUE(waitShown(1, 3000));
  EXPECT_EQ(op.shown[0].text, "The device stopped answering; the update was abandoned.");
  EXPECT_FALSE(progressWindowOpen());
}

// Every question that erases, resets or disconnects has No as its default: Enter never does it.
TEST_F(PageTest, DestructiveQuestionsDefaultToNo) {
  struct Case {
    std::function<void()> press;
    const char* question;
  } cases[] = {
      {[&] { maintenance().onEraseRecord(); }, "Are you sure to delete record ?"},
      {[&] { maintenance().onRestartDevice(); }, "Are you sure to reboot device?"},
      {[&] { maintenance().onRestoreFactory(); }, "Are you Sure to restore factory setting ?"},
      {[&] { page()->onDisconnect(); }, "Sure you want to disconnect from the network?"},
  };
  for (const Case& c : cases) {
    op.shown.clear();
    op.answers = {false};
    c.press();
    ASSERT_EQ(op.shown.size(), 1u) << c.question;
    EXPECT_TRUE(op.shown[0].question) << c.question;
    EXPECT_EQ(op.shown[0].text, c.question);
    EXPECT_EQ(op.shown[0].defaultAnswer, Answer::No) << c.question;
  }
}

TEST_F(PageTest, EraseRestartFactoryQuestions) {
  op.answers = {false};
  maintenance().onEraseRecord();
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(op.shown[0].title, "Warning");
  EXPECT_EQ(op.shown[0].text, "Are you sure to delete record ?");
  maintenance().onEraseRecord();  // Yes
  ASSERT_TRUE(waitShown(3));
  EXPECT_EQ(op.shown[2].text, "Delete record succeed.");
  dev->maintenance.eraseResult = 0;
  maintenance().onEraseRecord();
  ASSERT_TRUE(waitShown(5));
  EXPECT_EQ(op.shown[4].text, "Delete record failed.");

  op.shown.clear();
  op.answers = {false};
  maintenance().onRestoreFactory();
  EXPECT_EQ(op.shown.back().text, "Are you Sure to restore factory setting ?");
  EXPECT_EQ(dev->requestCounts()[CMD_FACTORY_RESET], 0);
  dev->maintenance.restartRefuseMs = 300;
  maintenance().onRestartDevice();
  EXPECT_EQ(op.shown.back().text, "Are you sure to reboot device?");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dev->requestCounts()[CMD_RESTART] == 1; }, 2000));
  // The device answers, drops the link, and the page connects again by itself (once the connection
  // thread is past its wait before the picture requests, which this fixture makes long).
  ASSERT_TRUE(QTest::qWaitFor([&] { return label("Status:") == "Connecting..."; }, 8000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return label("Status:") == "Connected Device"; }, 5000));
}

TEST_F(PageTest, DisconnectedButtons) {
  window->slotTable().slot(0).connected = -1;  // as during a reconnect
  for (auto press : {&PageMaintenance::onRestartDevice, &PageMaintenance::onRestoreFactory,
                     &PageMaintenance::onUpdateSystem, &PageMaintenance::onLoadLog}) {
    op.shown.clear();
    (maintenance().*press)();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, "The network disconnect!");
  }
  op.shown.clear();
  dev->clearReceived();
  maintenance().onEraseRecord();  // asks first, then sends nothing and says nothing
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_TRUE(op.shown[0].question);
  QTest::qWait(100);  // nothing may be sent: a short span
  EXPECT_EQ(dev->requestCounts()[CMD_ERASE_RECORDS], 0);
  window->slotTable().slot(0).connected = 1;
}

TEST_F(PageTest, LogIsStoredWithCrLf) {
  // Each line feed gains a carriage return, including the one of the empty line, and none is added
  // after the final c.
  dev->maintenance.log = "a\nbb\n\nc";
  std::string path = dir.filePath("device.txt").toStdString();
  op.files = {path};
  maintenance().onLoadLog();
  EXPECT_EQ(op.defaultNames.back(), "Log-2026-3-5-7-8-9.txt");
  // The content is read as soon as the name exists, so this relies on the log appearing there
  // complete.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(path)); }, 2000));
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), QByteArray("a\r\nbb\r\n\r\nc"));
  EXPECT_TRUE(op.shown.empty());

  op.files = {std::nullopt};
  maintenance().onLoadLog();
  EXPECT_EQ(op.shown.back().text, "Open file failed!");

  std::string bad = dir.filePath("no/such/folder/log.txt").toStdString();
  op.files = {bad};
  maintenance().onLoadLog();
  ASSERT_TRUE(waitShown(2));
  EXPECT_EQ(op.shown.back().text, "Could not write the file: " + bad + " (the folder does not exist)");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(bad)));
  // The pattern matches the temporary files of a save; neither a good nor a failed one may leave
  // any in the folder.
  EXPECT_TRUE(QDir(dir.path()).entryList({".tarvo-part-*"}, QDir::Files | QDir::Hidden).isEmpty());

  // A log written over an older one keeps that file's mode.
  QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner);
  dev->maintenance.log = "second";
  op.files = {path};
  maintenance().onLoadLog();
  // The older log of 10 bytes is already there, so existence would say nothing; a size of 6, the
  // length of \"second\", shows that the new one has replaced it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(QString::fromStdString(path)).size() == 6; }, 2000));
  // Owner, group and others (not the bits Qt adds for the current user).
  EXPECT_EQ(QFile::permissions(QString::fromStdString(path)) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_TRUE(QDir(dir.path()).entryList({".tarvo-part-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// ---- one update per device ----

TEST_F(PatientPageTest, EveryUpdateButtonRefusesWhileAnUploadOfTheDeviceRuns) {
  enum Button { System, Shell, Param1, Param2 };
  struct Row {
    const char* name;
    Button running;
    int size;
    int heldBlock;  // the device holds its acknowledgement of this block until the second press is done
    Button pressed;
    const char* refusal;
    const char* result;
  } rows[] = {
      {"a second Update System press", System, 10440, 3, System,
       "An update is already running on this device: system image, 41 %.",
       "Update system success, Please Wait Device Restart!"},
      {"Update Shell during a system upload", System, 10440, 3, Shell,
       "An update is already running on this device: system image, 41 %.",
       "Update system success, Please Wait Device Restart!"},
      {"Update Camera Param during a system upload", System, 10440, 1, Param1,
       "An update is already running on this device: system image, 13 %.",
       "Update system success, Please Wait Device Restart!"},
      {"Update System during a camera-parameter upload", Param2, 3000, 1, System,
       "An update is already running on this device: camera parameters of channel 2, 47 %.",
       "Update CH2 Camera Parameter Success"},
      {"Update Camera Param during a script upload", Shell, 3000, 2, Param2,
       "An update is already running on this device: script, 95 %.", "Update Shell success"},
  };
  const uint32_t codes[] = {CMD_SYSTEM_UPGRADE, CMD_SCRIPT_UPGRADE, CMD_CAMERA_PARAM_CH1, CMD_CAMERA_PARAM_CH2};
  auto press = [&](Button b) {
    switch (b) {
      case System:
        return maintenance().onUpdateSystem();
      case Shell:
        return maintenance().onUpdateShell();
      case Param1:
        return camera()->onUpdateCameraParam(0);
      case Param2:
        return camera()->onUpdateCameraParam(1);
    }
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t code = codes[r.running];
    dev->clearReceived();
    device([&](sim::MaintenanceSim& m) { m.holdAckOfBlock = r.heldBlock; });
    op.shown.clear();
    op.files = {file("first.bin", QByteArray(r.size, 'F'))};
    press(r.running);
    ASSERT_TRUE(op.files.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return received(code, static_cast<int16_t>(r.heldBlock)) == 1; }, 3000));

    op.files = {file("second.bin", QByteArray(500, 'X'))};
    press(r.pressed);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, r.refusal);
    EXPECT_EQ(op.shown[0].modality, Modality::System);
    EXPECT_EQ(op.files.size(), 1u);  // refused before any file was asked for
    EXPECT_EQ(progressWindowOpen(), r.running == System);

    device([](sim::MaintenanceSim& m) { m.holdAckOfBlock = 0; });
    ASSERT_TRUE(waitShown(2, 5000));
    EXPECT_EQ(op.shown[1].text, r.result);
    EXPECT_FALSE(progressWindowOpen());  // closed with the result
    EXPECT_FALSE(maintenance().uploadHeld());
    // One announce, and the whole first file in its blocks; nothing of the second press went out.
    EXPECT_EQ(received(code, 0), 1u);
    size_t bytes = 0;
    for (auto& got : dev->received())
      if (got.code == code && got.block != 0) bytes += got.payload.size();
    EXPECT_EQ(bytes, static_cast<size_t>(r.size));
    if (r.pressed != r.running) {
      EXPECT_EQ(dev->requestCounts()[codes[r.pressed]], 0);
    }
    op.files.clear();
  }
  // The device is free again: the next press is announced.
  dev->clearReceived();
  op.shown.clear();
  op.files = {file("next.sh", QByteArray(100, 's'))};
  maintenance().onUpdateShell();
  ASSERT_TRUE(waitShown(1));
  EXPECT_EQ(op.shown[0].text, "Update Shell success");
  EXPECT_EQ(received(CMD_SCRIPT_UPGRADE, 0), 1u);
}

// An acknowledgement that comes after a newer upload was announced belongs to the older one:
// it draws no block, moves no timer of the newer one and does not make it wait for a result.
TEST_F(PageTest, LateAcknowledgementOfAnOlderUploadIsNotTakenForTheNewerOne) {
  device([](sim::MaintenanceSim& m) { m.resultDelayMs = 60000; });  // writes the first image for a minute
  op.files = {file("first.bin", QByteArray(3000, 'F'))};
  maintenance().onUpdateSystem();
  ASSERT_TRUE(waitShown(1, 5000));  // every byte sent; the page stops waiting after 2 s
  EXPECT_EQ(op.shown[0].text,
            "The device has not reported the result of the update yet; it may still be writing it: do not switch the "
            "device off.");
  EXPECT_EQ(received(CMD_SYSTEM_UPGRADE, 3), 1u);

  // The operator starts again; this time the device says nothing to the announce, but repeats its
  // last acknowledgement of the first upload (block 2).
  device([](sim::MaintenanceSim& m) { m.answerUploads = false; });
  dev->clearReceived();
  op.files = {file("second.bin", QByteArray(3000, 'S'))};
  maintenance().onUpdateSystem();
  EXPECT_TRUE(progressWindowOpen());
  device([](sim::MaintenanceSim& m) { m.unaskedAcks = {{21, 2}}; });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(dev->mutex);
        return dev->maintenance.unaskedAcks.empty();
      },
      2000));
  // The second upload is given up after its own silence, not held in the long wait.
  ASSERT_TRUE(waitShown(2, 3000));
  EXPECT_EQ(op.shown[1].text, "The device stopped answering; the update was abandoned.");
  EXPECT_FALSE(progressWindowOpen());
  EXPECT_EQ(received(CMD_SYSTEM_UPGRADE, 0), 1u);  // the announce, and nothing after it
  EXPECT_EQ(dev->requestCounts()[CMD_SYSTEM_UPGRADE], 1);
  QTest::qWait(2500);  // past the long wait a wrongly moved timer would have started
  EXPECT_EQ(op.shown.size(), 2u);
}

// After a drop the device says block 0 on the new link, unasked: the file held from before is
// not sent again from its start without a new announce.
TEST_F(ReconnectingPageTest, UnaskedBlockZeroOnANewLinkDoesNotRestartTheHeldFile) {
  device([](sim::MaintenanceSim& m) { m.restartRefuseMs = 100; });
  dev->setFault(sim::Fault::RestartMidUpload);
  op.files = {file("system.bin", QByteArray(12000, 'S'))};
  maintenance().onUpdateSystem();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->slotTable().slot(0).dropCount.load() == 1; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return connected() && dev->requestCounts()[CMD_DEVICE_INFO] >= 2; }, 3000));
  ASSERT_TRUE(maintenance().uploadHeld());  // still waiting for the device
  dev->clearReceived();
  device([](sim::MaintenanceSim& m) { m.unaskedAcks = {{21, 0}}; });
  // The upload is given up for its silence, and nothing of the file went out on the new link.
  ASSERT_TRUE(waitShown(1, 8000));
  EXPECT_EQ(op.shown[0].text, "The device stopped answering; the update was abandoned.");
  {
    std::lock_guard<std::mutex> lock(dev->mutex);
    EXPECT_TRUE(dev->maintenance.unaskedAcks.empty());  // it did go out
  }
  EXPECT_EQ(dev->requestCounts()[CMD_SYSTEM_UPGRADE], 0);
  EXPECT_FALSE(progressWindowOpen());

  // A new press announces again, and then the file goes out whole.
  op.shown.clear();
  op.files = {file("system.bin", QByteArray(3000, 'T'))};
  maintenance().onUpdateSystem();
  ASSERT_TRUE(waitShown(1));
  EXPECT_EQ(op.shown[0].text, "Update system success, Please Wait Device Restart!");
  EXPECT_EQ(blocks(CMD_SYSTEM_UPGRADE), (std::vector<std::pair<int, size_t>>{{0, 4}, {1, 1428}, {2, 1428}, {3, 144}}));
}

// A device that sends every acknowledgement a hundred thousand times: each block number is
// answered once, and the result comes through.
TEST_F(PatientPageTest, AcknowledgementFloodIsAnsweredOncePerBlockNumber) {
  device([](sim::MaintenanceSim& m) { m.ackCopies = 100000; });
  op.files = {file("system.bin", QByteArray(3000, 'S'))};
  maintenance().onUpdateSystem();
  ASSERT_TRUE(waitShown(1, 60000));
  EXPECT_EQ(op.shown[0].text, "Update system success, Please Wait Device Restart!");
  EXPECT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(blocks(CMD_SYSTEM_UPGRADE), (std::vector<std::pair<int, size_t>>{{0, 4}, {1, 1428}, {2, 1428}, {3, 144}}));
  EXPECT_EQ(dev->maintenance.uploadsFinished, 1);
  EXPECT_FALSE(progressWindowOpen());
  EXPECT_FALSE(maintenance().uploadHeld());
}

// The line above the bar follows the blocks that went out, and goes with the window.
TEST_F(PatientPageTest, TheProgressWindowSaysHowMuchOfTheSystemImageIsSent) {
  device([](sim::MaintenanceSim& m) { m.holdAckOfBlock = 3; });  // 3 of 7.3 blocks out: 4284 of 10440 bytes
  op.files = {file("system.bin", QByteArray(10440, 'S'))};
  maintenance().onUpdateSystem();
  ASSERT_TRUE(progressWindowOpen());
  auto line = [] { return progressWindow() ? progressWindow()->findChild<QLabel*>()->text() : QString(); };
  EXPECT_TRUE(QTest::qWaitFor([&] { return line() == "Sending the system image: 41 %"; }, 3000))
      << line().toStdString();
  device([](sim::MaintenanceSim& m) { m.holdAckOfBlock = 0; });
  ASSERT_TRUE(waitShown(1));
  EXPECT_EQ(op.shown[0].text, "Update system success, Please Wait Device Restart!");
  EXPECT_FALSE(progressWindowOpen());
}
