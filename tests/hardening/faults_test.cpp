// The real main window against a misbehaving simulated device: every fault kind the
// simulator knows, one row each. The window must stay responsive, drop the link only
// where the fault ends it, come back, and keep the values it last showed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../support/LanguageGuard.h"
#include "../support/FastTimings.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/Ipv4Field.h"
#include "devsim/SimServer.h"
#include "app/ui/CProgressBar.h"
#include "livepage/ui/CTarvoMainClient.h"
#include "livepage/ui/CameraPanel.h"
#include "livepage/ui/PageMaintenance.h"

using namespace tarvo;
using tarvo::testing::findNamed;

namespace {

Timings fast() {
  Timings t = tarvo::testing::fastTimings(40);
  t.timeoutMs = 300;
  t.heartbeatMs = 150;
  t.clockMs = 100;
  t.doorsMs = 100;
  t.recordCountMs = 200;
  t.cameraStatusMs = 200;
  t.uploadIdleMs = 400;
  // A short window; a trickled block (a few KiB a second) stays far above this floor.
  t.packetMinBytesPerSecond = 256;
  t.packetPaceWindowMs = 1000;
  return t;
}

bool sameImage(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

struct FaultTest : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // the window sets its own: restored after TearDown
  tarvo::testing::ScriptedOperator op;
  sim::SimServer server;
  std::shared_ptr<sim::SimDevice> dev = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  std::unique_ptr<CTarvoClientDlg> window;
  QTemporaryDir dir;
  uint16_t port = 0;

  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    dev->silenceMs = 1000;  // well past the 300 ms time-out
    dev->maintenance.restartRefuseMs = 500;
    dev->camera.blockSize = 2048;  // a trickled block takes under a second
    dev->crawlGapMs = 50;          // inside the time-out; even a bare header outlasts the window
    port = server.addDevice("127.0.0.1", 0, dev);
    ASSERT_NE(port, 0);
    AppConfig c;
    c.languageId = 2;
    c.ipText = "127.0.0.1";
    c.port = port;
    window = std::make_unique<CTarvoClientDlg>(c, fast());
    page()->onConnect();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->tabSheet()->tabText(0) == "127.0.0.1" && status() == "Connected Device"; },
                        3000));
    // The live values and both channels' pictures have all arrived once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return label("clock") != "0000-00-00  00:00:00" && label("Lat:").endsWith("(N)") &&
                 !camera()->auxImage(2, 1).empty();
        },
        5000));
  }
  void TearDown() override {
    if (window) window->shutdownLinks();
    window.reset();
    server.stop();
    setOperator(nullptr);
  }
  CTarvoMainClient* page(int i = 0) { return qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(i)); }
  CameraPanel* camera(int i = 0) { return page(i)->findChild<CameraPanel*>(); }
  QString label(const char* name, int i = 0) { return findNamed<QLabel>(page(i), name)->text(); }
  QString status(int i = 0) { return label("Status:", i); }
  int openings() { return dev->requestCounts()[CMD_DEVICE_INFO]; }
  std::string file(const char* name, int size) {
    QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'S'));
    return path.toStdString();
  }
};

// How a row's fault is brought on, beyond arming it.
enum class Provoke { Nothing, RefreshPicture, SystemUpload };

struct Row {
  const char* name;
  sim::Fault fault;
  bool drops;
  Provoke provoke;
};

const Row kRows[] = {
    {"wrong magic", sim::Fault::WrongMagic, true, Provoke::Nothing},
    {"length above 6 MiB", sim::Fault::OversizeLength, true, Provoke::Nothing},
    {"silence past the time-out", sim::Fault::Silence, true, Provoke::Nothing},
    {"close after the header", sim::Fault::CloseMidHeader, true, Provoke::Nothing},
    {"close mid-payload", sim::Fault::CloseMidPayload, true, Provoke::Nothing},
    {"close between a block and its acknowledgement", sim::Fault::CloseAfterBlock, true, Provoke::RefreshPicture},
    {"reset", sim::Fault::Reset, true, Provoke::Nothing},
    {"garbage", sim::Fault::Garbage, true, Provoke::Nothing},
    {"a byte every 50 ms, below the floor", sim::Fault::Crawl, true, Provoke::Nothing},
    {"restart mid-upload", sim::Fault::RestartMidUpload, true, Provoke::SystemUpload},
    {"bad checksums on 6 and 41", sim::Fault::BadChecksum, false, Provoke::Nothing},
    {"wrong block number", sim::Fault::WrongBlock, false, Provoke::RefreshPicture},
    {"bytes one at a time", sim::Fault::Trickle, false, Provoke::RefreshPicture},
    {"total not w x h", sim::Fault::WrongTotal, false, Provoke::RefreshPicture},
};

// One row of the table on a fresh window, device and link: a row cannot leave the next one a
// simulator that still waits for an end, or a link in a state of its own.
struct Faults : FaultTest, ::testing::WithParamInterface<Row> {};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

std::string rowName(const ::testing::TestParamInfo<Row>& i) {
  std::string n;
  for (const char* c = i.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
}

}  // namespace

TEST_P(Faults, EachFaultEndsOrKeepsTheLinkAsItShouldAndThePageKeepsItsValues) {
  const Row& row = GetParam();
  ASSERT_TRUE(
      QTest::
          qWaitFor([&] { return status() == "Connected Device" && window->slotTable().slot(0).connected.load() == 1; },
                   3000));
  // A few polls go both ways on the link before the fault.
  const int doors = dev->requestCounts()[CMD_DOOR_STATUS];
  ASSERT_TRUE(QTest::qWaitFor([&] { return dev->requestCounts()[CMD_DOOR_STATUS] >= doors + 2; }, 10000));
  op.shown.clear();
  const int opened = openings();
  const QString lng = label("Lng:");
  const cv::Mat aux1 = camera()->auxImage(1, 0), aux2 = camera()->auxImage(2, 0);
  const cv::Mat clean = camera()->cleanImage(0);
  ASSERT_FALSE(aux1.empty());

  // Armed until it has acted: a one-shot trigger could be spent on a reply it cannot bend.
  dev->setFault(row.fault, 0);
  if (row.provoke == Provoke::RefreshPicture) camera()->onRefreshImage(0);
  if (row.provoke == Provoke::SystemUpload) {
    op.files = {file("system.bin", 12000)};
    static_cast<PageMaintenance&>(page()->maintenance()).onUpdateSystem();
    EXPECT_TRUE(progressWindowOpen());
  }

  if (row.drops) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Connecting..."; }, 4000));
    dev->clearFaults();
    // Right after the drop the page still shows what it last had.
    EXPECT_NE(label("clock"), "0000-00-00  00:00:00");
    EXPECT_TRUE(label("Lat:").endsWith("(N)")) << label("Lat:").toStdString();
    EXPECT_FALSE(camera()->auxImage(1, 0).empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Connected Device"; }, 4000));
    // The connected text follows the opening request's send; the simulator counts it when read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openings() > opened; }, 2000));
    if (row.provoke == Provoke::SystemUpload) {
      // The upload died with the link; the progress window does not wait for it forever.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !progressWindowOpen(); }, 4000));
      ASSERT_FALSE(op.shown.empty());
      EXPECT_EQ(op.shown.back().text, "The device stopped answering; the update was abandoned.");
      EXPECT_EQ(dev->maintenance.uploadsFinished, 0);
    }
    return;
  }

  if (row.fault == sim::Fault::BadChecksum) {
    // Every door and GPS reply is bad for a while: the page keeps the values it had, and the
    // link stays. Lng moves every poll on this simulator, so a value taken from a bad reply shows.
    // A good reply already on its way when the fault was armed may still land: look once the
    // device has answered two more of each poll, all of them bad.
    const int gps = dev->requestCounts()[CMD_GPS], doors = dev->requestCounts()[CMD_DOOR_STATUS];
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dev->requestCounts()[CMD_GPS] >= gps + 2 && dev->requestCounts()[CMD_DOOR_STATUS] >= doors + 2; },
        10000));
    const QString lngArmed = label("Lng:"), getOnArmed = label("Get on: 1");
    QTest::qWait(800);  // nothing may change: a fixed span of bad replies
    EXPECT_EQ(label("Lng:"), lngArmed);
    EXPECT_EQ(label("Get on: 1"), getOnArmed);
    dev->clearFaults();
    EXPECT_TRUE(QTest::qWaitFor([&] { return label("Lng:") != lng; }, 3000));
  } else if (row.fault == sim::Fault::WrongTotal) {
    // The fresh channel picture comes; its aux pictures announce a wrong total and are not shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sameImage(camera()->cleanImage(0), clean); }, 4000));
    QTest::qWait(600);  // nothing may change: the aux pictures with the wrong total come and are dropped
    EXPECT_TRUE(sameImage(camera()->auxImage(1, 0), aux1));
    EXPECT_TRUE(sameImage(camera()->auxImage(2, 0), aux2));
    dev->clearFaults();
  } else if (row.fault == sim::Fault::WrongBlock) {
    // The stray copies are passed over and the right blocks build the new pictures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sameImage(camera()->auxImage(2, 0), aux2); }, 4000));
    EXPECT_FALSE(camera()->cleanImage(0).empty());
    dev->clearFaults();
  } else {               // trickle
    QTest::qWait(1500);  // nothing may drop the link during a fixed span of trickled replies
    dev->clearFaults();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sameImage(camera()->auxImage(2, 0), aux2); }, 8000));
  }
  // No drop at any point: no new opening request, still connected.
  EXPECT_EQ(openings(), opened);
  EXPECT_EQ(status(), "Connected Device");
  EXPECT_EQ(window->slotTable().slot(0).connected.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(kRows), rowName);

TEST_F(FaultTest, RemovedPageIsNotWrittenWhileItsDeviceTricklesALargeReply) {
  auto dev2 = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  dev2->maintenance.log = std::string(6000, 'x');
  ASSERT_EQ(server.addDevice("127.0.0.2", port, dev2), port);
  CTarvoMainClient* first = page(0);
  findNamed<Ipv4Field>(first, "IP:")->setText("127.0.0.2");
  findNamed<QLineEdit>(first, "Port:")->setText(QString::number(port));
  first->onConnect();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window->tabSheet()->count() == 2 && status(1) == "Connected Device"; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return label("clock", 1) != "0000-00-00  00:00:00"; }, 3000));

  dev2->setFault(sim::Fault::Trickle, 0);
  op.files = {dir.filePath("log.txt").toStdString()};
  static_cast<PageMaintenance&>(page(1)->maintenance()).onLoadLog();
  // The simulator reads the request once it has trickled out what it was sending (a picture block, maybe).
  ASSERT_TRUE(QTest::qWaitFor([&] { return dev2->requestCounts()[CMD_LOAD_LOG] == 1; }, 10000));
  // The reply is under way once the request is read; this span lets part of it reach the client,
  // so the page goes while its thread is inside the packet (no state tells when a byte has come).
  QTest::qWait(300);

  QPointer<CTarvoMainClient> removed = page(1);
  QLabel* removedStatus = findNamed<QLabel>(removed.data(), "Status:");
  QLabel* removedClock = findNamed<QLabel>(removed.data(), "clock");
  const QString statusText = removedStatus->text(), clockText = removedClock->text();
  removed->onDisconnect();  // the scripted operator answers Yes
  ASSERT_EQ(window->tabSheet()->count(), 1);
  // Until its thread lets go of it, the removed page shows exactly what it showed when removed.
  for (int i = 0; i < 20 && removed; ++i) {
    QTest::qWait(50);  // nothing may change on the removed page
    if (!removed) break;
    EXPECT_EQ(removedStatus->text(), statusText);
    EXPECT_EQ(removedClock->text(), clockText);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->slotTable().runningThreads() == 1; }, 3000));
  EXPECT_FALSE(QFile::exists(dir.filePath("log.txt")));
  EXPECT_EQ(status(0), "Connected Device");
}

namespace {
// A close takes about 10 ms here, with the address sanitizer too; 750 ms holds on a machine many
// times slower yet stays under the program's 1 s time-out and socket poll, so a close that waits
// out either on any one link fails.
constexpr double kCloseBoundMs = 750;
}  // namespace

// Sixteen devices that stopped answering, and a window closed on them: every thread ends.
TEST(StalledShutdown, ClosingTheWindowJoinsEveryThreadOfSixteenSilentDevices) {
  const tarvo::testing::LanguageGuard language;  // the window sets its own
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  sim::SimServer server;
  std::vector<std::shared_ptr<sim::SimDevice>> devices;
  std::vector<uint16_t> ports;
  for (int i = 0; i < SLOT_COUNT; ++i) {
    auto d = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
    d->silenceMs = 60000;
    uint16_t p = server.addDevice("127.0.0." + std::to_string(i + 1), 0, d);
    ASSERT_NE(p, 0);
    devices.push_back(d);
    ports.push_back(p);
  }
  AppConfig c;
  c.languageId = 2;
  auto window = std::make_unique<CTarvoClientDlg>(c, Timings{});  // the program's own timings
  for (int i = 0; i < SLOT_COUNT; ++i) {
    auto* pg = qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(window->tabSheet()->count() - 1));
    findNamed<Ipv4Field>(pg, "IP:")->setText(QString("127.0.0.%1").arg(i + 1));
    findNamed<QLineEdit>(pg, "Port:")->setText(QString::number(ports[static_cast<size_t>(i)]));
    pg->onConnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->slotTable().slot(i).connected.load() == 1; }, 3000)) << i;
  }
  // Every device now holds its replies back: each connection waits on a reply that will not come,
  // once its device has read a request after the fault was armed.
  std::vector<int> asked;
  for (auto& d : devices) {
    int n = 0;
    for (auto& [code, count] : d->requestCounts()) n += count;
    asked.push_back(n);
    d->setFault(sim::Fault::Silence, 0);
  }
  for (size_t i = 0; i < devices.size(); ++i)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          int n = 0;
          for (auto& [code, count] : devices[i]->requestCounts()) n += count;
          return n > asked[i];
        },
        10000))
        << i;
  auto start = std::chrono::steady_clock::now();
  window->close();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(window->slotTable().allThreadsEnded());
  std::printf("closing with %d silent devices took %.0f ms\n", SLOT_COUNT, ms);
  EXPECT_LT(ms, kCloseBoundMs);
  window.reset();
  server.stop();
  setOperator(nullptr);
}

// An address whose connect never completes (a listener with a full queue drops the SYNs).
TEST(StalledShutdown, ClosingTheWindowEndsConnectsThatNeverComplete) {
  const tarvo::testing::LanguageGuard language;  // the window sets its own
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t len = sizeof sa;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  // Fill the accept queue; nothing is ever accepted.
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    fillers.push_back(f);
  }
  // The queue is full once the first filler is through the handshake.
  pollfd first{fillers[0], POLLOUT, 0};
  ASSERT_EQ(::poll(&first, 1, 10000), 1);
  AppConfig c;
  c.languageId = 2;
  Timings t;
  t.timeoutMs = 20000;  // a connect with nothing but the kernel's own patience
  auto window = std::make_unique<CTarvoClientDlg>(c, t);
  auto* pg = qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(0));
  findNamed<Ipv4Field>(pg, "IP:")->setText("127.0.0.1");
  findNamed<QLineEdit>(pg, "Port:")->setText(QString::number(ntohs(sa.sin_port)));
  pg->onConnect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->slotTable().runningThreads() == 1; }, 2000));
  QTest::qWait(500);                                           // nothing may come of the connect in this span
  EXPECT_NE(window->slotTable().slot(0).connected.load(), 1);  // still inside connect()
  auto start = std::chrono::steady_clock::now();
  window->close();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(window->slotTable().allThreadsEnded());
  std::printf("closing during a connect that never completes took %.0f ms\n", ms);
  EXPECT_LT(ms, kCloseBoundMs);
  window.reset();
  for (int f : fillers) ::close(f);
  ::close(listener);
  setOperator(nullptr);
}
