#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "../support/WaitUntil.h"
#include "devsim/RecordSim.h"
#include "devsim/SimServer.h"
#include "../support/FastTimings.h"
#include "link/DeviceSlot.h"
#include "link/PollSchedule.h"
#include "link/Requests.h"
#include "records/CountRecord.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Records what the link reports, from any thread.
struct Events {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> log;
  void add(std::string e) {
    std::lock_guard<std::mutex> l(m);
    log.push_back(std::move(e));
    cv.notify_all();
  }
  int count(const std::string& e) {
    std::lock_guard<std::mutex> l(m);
    return static_cast<int>(std::count(log.begin(), log.end(), e));
  }
  void clear() {
    std::lock_guard<std::mutex> l(m);
    log.clear();
  }
  bool waitFor(const std::string& e, int times, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, limit, [&] { return std::count(log.begin(), log.end(), e) >= times; });
  }
};

// Only the status sink is recorded; the rest of the page keeps what NullDevicePage does. The
// Events pointer is not owned, so the log must outlive every page.
struct RecordingPage : NullDevicePage {
  struct Status : StatusSink {
    Events* ev;
    void showLinkStatus(LinkStatus s) override { ev->add(s == LinkStatus::Connected ? "connected" : "connecting"); }
    void showLinkProblem(LinkProblem p) override {
      // Indexed by the integer value of LinkProblem, so the order here must follow the enum, and a
      // new enumerator needs a name here too.
      static const char* const names[] = {"none", "refused", "unreachable", "timed out", "no answer", "failed"};
      ev->add(std::string("problem ") + names[static_cast<int>(p)]);
    }
    void showFirmware(const std::string& v) override { ev->add("firmware " + v); }
    void onConnectionEnded() override { ev->add("ended"); }
  } statusSink;
  explicit RecordingPage(Events* e) { statusSink.ev = e; }
  StatusSink& status() override { return statusSink; }
};

struct RecordingWindow : MainWindowSink {
  Events* ev;
  void addDevicePage(int s) override { ev->add("add " + std::to_string(s)); }
  void removeDevicePage(int s, int t) override { ev->add("remove " + std::to_string(s) + " " + std::to_string(t)); }
};

Timings fast() { return tarvo::testing::fastTimings(); }

struct Fixture : ::testing::Test {
  Events events;
  RecordingWindow window;
  std::unique_ptr<SlotTable> table;
  sim::SimServer server;
  std::shared_ptr<sim::SimDevice> device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  uint16_t port = 0;

  void SetUp() override {
    // Set before the table exists, because the table reports to this window and ev has no initial
    // value.
    window.ev = &events;
    table = std::make_unique<SlotTable>(window, fast());
    // Port 0 leaves the choice of a free port to the system; the port in use comes back, or 0 on
    // failure.
    port = server.addDevice("127.0.0.1", 0, device);
    ASSERT_NE(port, 0);
  }
  void TearDown() override {
    // The table goes first, while the server, the window and the log are still there for links
    // that are winding down.
    table.reset();
    server.stop();
  }
  // Each slot gets a page of its own, but all pages write to the same log, so status entries do
  // not tell which device they came from.
  SlotTable::OpenResult open(const std::string& ip, uint16_t p) {
    return table->openDeviceSlot(ip, p, [this](int) { return std::make_shared<RecordingPage>(&events); });
  }
};

}  // namespace

TEST_F(Fixture, OpensWithRequestOneThenBothPicturesAndShowsTheTexts) {
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("connected", 1));
  ASSERT_TRUE(events.waitFor("firmware TARVO-SIM 2.4.1", 1));
  tarvo::testing::waitUntil([&] {
    int requests = 0;
    for (auto& r : device->received()) requests += (r.code == CMD_CHANNEL_PICTURE && r.requestMark == REQUEST_MARK);
    return requests >= 2;
  });
  auto got = device->received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].code, CMD_DEVICE_INFO);
  std::vector<int> pictureChannels;
  for (auto& r : got)
    if (r.code == CMD_CHANNEL_PICTURE && r.requestMark == REQUEST_MARK) pictureChannels.push_back(r.channel);
  ASSERT_GE(pictureChannels.size(), 2u);
  EXPECT_EQ(pictureChannels[0], 0);
  EXPECT_EQ(pictureChannels[1], 1);
  std::lock_guard<std::mutex> l(events.m);
  // The page is added, the start page removed, then the connecting text comes before the connected one.
  ASSERT_GE(events.log.size(), 4u);
  EXPECT_EQ(events.log[0], "add 0");
  EXPECT_EQ(events.log[1], "remove -1 0");
  EXPECT_EQ(events.log[2], "connecting");
}

TEST_F(Fixture, EveryFaultCostsOneReconnect) {
  struct Case {
    sim::Fault fault;
    const char* name;
  };
  const Case cases[] = {
      {sim::Fault::WrongMagic, "wrong magic"},
      {sim::Fault::Silence, "silence"},
      {sim::Fault::CloseMidPayload, "close mid-payload"},
      {sim::Fault::CloseMidHeader, "close mid-header"},
      {sim::Fault::OversizeLength, "oversize length"},
      {sim::Fault::Garbage, "garbage"},
  };
  device->silenceMs = 700;  // longer than the 300 ms time-out
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("connected", 1));
  int expected = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->setFault(c.fault, 1);
    requestClock(table->slot(0));  // the reply to this one carries the fault
    ++expected;
    EXPECT_TRUE(events.waitFor("ended", expected - 1, 4000ms));
    EXPECT_TRUE(events.waitFor("connected", expected, 4000ms));
  }
  EXPECT_EQ(events.count("connecting"), expected);
}

TEST_F(Fixture, AReplyALittleLateIsNoDrop) {
  // The grace the program runs with, so a loaded machine's scheduling cannot eat the margin.
  Timings t = fast();
  t.receiveGraceMs = 250;
  table = std::make_unique<SlotTable>(window, t);
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("connected", 1));
  device->silenceMs = 330;  // past the 300 ms time-out, well inside its grace
  device->setFault(sim::Fault::Silence, 1);
  requestClock(table->slot(0));
  std::this_thread::sleep_for(700ms);  // the link may not end: a span past the late reply
  EXPECT_EQ(events.count("ended"), 0);
  device->silenceMs = 800;  // a device that really stopped answering still loses its link
  device->setFault(sim::Fault::Silence, 1);
  requestClock(table->slot(0));
  EXPECT_TRUE(events.waitFor("ended", 1, 2000ms));
}

TEST_F(Fixture, TrickledRepliesAreReadWhole) {
  // Armed before the link opens, so the very first reply already comes in pieces; 0 keeps the
  // fault on for the whole test.
  device->setFault(sim::Fault::Trickle, 0);
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("firmware TARVO-SIM 2.4.1", 1, 8000ms));
  EXPECT_EQ(events.count("ended"), 0);
}

// A reply that dribbles in below the floor ends the link as silence does (the page is told the
// device did not answer, and it is connected again); a slow reply above the floor is read whole.
TEST_F(Fixture, AReplyBelowThePaceEndsTheLinkOneAboveItIsReadWhole) {
  Timings t = fast();
  // Short enough for a test; the trickle's few KiB a second stay far above it on a busy machine.
  t.packetMinBytesPerSecond = 256;
  t.packetPaceWindowMs = 500;
  struct Row {
    const char* name;
    sim::Fault fault;
    bool drops;
  };
  const Row rows[] = {
      {"a byte every 20 ms (50 bytes a second)", sim::Fault::Crawl, true},
      {"a byte every 0.3 ms (about 3 KiB a second)", sim::Fault::Trickle, false},
  };
  device->crawlGapMs = 20;  // far inside the 350 ms time-out: only the pace can end it
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    table = std::make_unique<SlotTable>(window, t);
    events.clear();
    device->setFault(row.fault, 0);
    ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
    if (row.drops) {
      // The device information block alone takes well over a second at this pace.
      EXPECT_TRUE(events.waitFor("ended", 1, 1200ms));
      EXPECT_TRUE(events.waitFor("problem no answer", 1, 1000ms));
      EXPECT_EQ(events.count("firmware TARVO-SIM 2.4.1"), 0);
      device->clearFaults();
      EXPECT_TRUE(events.waitFor("firmware TARVO-SIM 2.4.1", 1, 4000ms));
      EXPECT_GE(events.count("connecting"), 2);
    } else {
      EXPECT_TRUE(events.waitFor("firmware TARVO-SIM 2.4.1", 1, 8000ms));
      std::this_thread::sleep_for(600ms);  // longer than a window, with further replies trickling
      EXPECT_EQ(events.count("ended"), 0);
      device->clearFaults();
    }
    table.reset();
  }
}

// On a normal link the floor never trips: the largest record reply (6 MiB) and the pictures that
// follow the connect are read whole while the pace is checked every 20 ms.
TEST_F(Fixture, TheLargestRecordReplyAndThePicturesKeepThePaceOnLoopback) {
  struct Page : RecordingPage {
    struct Records : RecordSink {
      Events* ev;
      void onRecords(ByteView payload, int32_t) override { ev->add("records " + std::to_string(payload.size)); }
    } recordSink;
    explicit Page(Events* e) : RecordingPage(e) { recordSink.ev = e; }
    RecordSink& records() override { return recordSink; }
  };
  Timings t = fast();
  t.packetPaceWindowMs = 20;
  t.timeoutMs = 30000;  // the simulator builds the 6 MiB before its first byte; nothing polls meanwhile
  table = std::make_unique<SlotTable>(window, t);
  ASSERT_TRUE(sim::configureRecords(*device, "max"));
  ASSERT_EQ(table->openDeviceSlot("127.0.0.1", port, [this](int) { return std::make_shared<Page>(&events); }),
            SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("firmware TARVO-SIM 2.4.1", 1));
  requestRecords(table->slot(0));
  size_t size = 0;
  {
    std::lock_guard<std::mutex> l(device->mutex);
    size = device->records.log.size() * CountRecord::SIZE;
  }
  ASSERT_GT(size, 5'000'000u);
  EXPECT_TRUE(events.waitFor("records " + std::to_string(size), 1, 60000ms));
  // Both pictures' blocks were read and acknowledged (code 11 beyond the two requests).
  tarvo::testing::waitUntil([&] { return device->requestCounts()[CMD_CHANNEL_PICTURE] >= 6; });
  EXPECT_GE(device->requestCounts()[CMD_CHANNEL_PICTURE], 6);
  EXPECT_EQ(events.count("ended"), 0);
}

namespace {

std::string withThousands(int v) {
  const std::string digits = std::to_string(v);
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s.push_back(',');
    s.push_back(digits[i]);
  }
  return s;
}

}  // namespace

// The README states the drop rules as the program runs them: a connected socket's receive time-out
// is the time-out plus its grace, and the pace floor is the program's own.
TEST_F(Fixture, TheReadmeGivesTheReceiveTimeOutAndThePaceTheLinkRunsWith) {
  const Timings program;
  table = std::make_unique<SlotTable>(window, program);
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("connected", 1));
  timeval tv{};
  socklen_t len = sizeof tv;
  ASSERT_EQ(::getsockopt(table->slot(0).socket.load(), SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
  const int receiveMs = program.timeoutMs + program.receiveGraceMs;
  // The kernel keeps the time-out in its own ticks (1,252 ms at 250 a second).
  const int kept = static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
  EXPECT_GE(kept, receiveMs);
  EXPECT_LT(kept, receiveMs + 10);

  std::ifstream in(TARVO_SOURCE_DIR "/README.md");
  std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(readme.empty());
  for (char& c : readme)
    if (c == '\n') c = ' ';
  const std::string said[] = {
      "nothing arrives for " + withThousands(receiveMs) + " ms",
      "the sockets' " + withThousands(program.timeoutMs) + " ms time-out plus a grace of " +
          withThousands(program.receiveGraceMs) + " ms",
      "slower than " + std::to_string(program.packetMinBytesPerSecond / 1024) + " KiB a second averaged over " +
          std::to_string(program.packetPaceWindowMs / 1000) + " s",
  };
  for (const std::string& s : said) EXPECT_NE(readme.find(s), std::string::npos) << s;
}

TEST_F(Fixture, SameAddressIsRefusedAlsoOnAnotherPortAndBehindAReleasedSlot) {
  ASSERT_EQ(open("127.0.0.3", port), SlotTable::OpenResult::Opened);
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  EXPECT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::SameIp);
  EXPECT_EQ(open("127.0.0.1", static_cast<uint16_t>(port + 1)), SlotTable::OpenResult::SameIp);
  table->releaseSlot(0);  // slot 0 is released; 127.0.0.1 lives in slot 1 behind it
  // A search that stopped at the first released slot would miss slot 1 and open a second link to
  // the same address.
  EXPECT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::SameIp);
}

TEST_F(Fixture, SeventeenthConnectOpensNothing) {
  for (int i = 0; i < SLOT_COUNT; ++i)
    ASSERT_EQ(open("127.0.1." + std::to_string(i + 1), 1), SlotTable::OpenResult::Opened) << i;
  // A new address, so the answer can only come from the lack of slots and not from the
  // same-address check.
  EXPECT_EQ(open("127.0.2.1", 1), SlotTable::OpenResult::Full);
}

TEST_F(Fixture, FirstConnectRemovesTheStartPageEvenWhenNothingAnswers) {
  ASSERT_EQ(open("127.0.0.9", 1), SlotTable::OpenResult::Opened);  // nothing listens there
  EXPECT_TRUE(events.waitFor("remove -1 0", 1));
  ASSERT_EQ(open("127.0.0.8", 1), SlotTable::OpenResult::Opened);
  EXPECT_TRUE(events.waitFor("add 1", 1));
  std::this_thread::sleep_for(50ms);          // no second removal may come: a short span
  EXPECT_EQ(events.count("remove -1 0"), 1);  // later connects remove nothing
}

TEST_F(Fixture, ReleasedSlotIsNotReusedUntilItsThreadEnded) {
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("connected", 1));
  table->releaseSlot(0);
  ASSERT_EQ(open("127.0.0.2", port), SlotTable::OpenResult::Opened);
  // Either slot 0's thread was already gone, or the new device went to slot 1.
  EXPECT_TRUE(events.waitFor("add 1", 1, 500ms) || table->slot(0).ipText == "127.0.0.2");
  table->stopAll();
  EXPECT_TRUE(tarvo::testing::waitUntil([&] { return table->allThreadsEnded(); }));
  tarvo::testing::waitUntil([&] { return server.openConnections() == 0; });
  EXPECT_EQ(server.openConnections(), 0);  // no connection of a released slot is left open
}

namespace {

// A loopback listener whose accept queue is full and never served: further connects to it wait
// for the system's connect time-out (minutes), as against an unreachable address.
struct FullListener {
  int fd = -1;
  uint16_t port = 0;
  std::vector<int> fillers;
  FullListener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd, 0) != 0) return;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    for (int i = 0; i < 2; ++i) {  // the queue holds one; the second is left waiting as well
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      fillers.push_back(c);
    }
    // The first handshake completes into the queue.
    pollfd first{fillers[0], POLLOUT, 0};
    ::poll(&first, 1, 10000);
  }
  ~FullListener() {
    for (int c : fillers) ::close(c);
    if (fd >= 0) ::close(fd);
  }
};

bool endsWithin(SlotTable& t, std::chrono::milliseconds limit) {
  return tarvo::testing::waitUntil([&] { return t.allThreadsEnded(); }, limit);
}

}  // namespace

TEST_F(Fixture, AConnectThatHangsEndsAtOnceOnReleaseOrShutdown) {
  enum class When { JustBeforeConnect, DuringConnect, ShutdownDuringConnect };
  struct Case {
    const char* name;
    When when;
  };
  const Case cases[] = {{"released between the stop check and the connect", When::JustBeforeConnect},
                        {"released while connecting", When::DuringConnect},
                        {"shut down while connecting", When::ShutdownDuringConnect}};
  FullListener hanging;
  ASSERT_NE(hanging.port, 0);
  // A connect may wait as long as a send; here far longer than the bound below.
  Timings slow = fast();
  slow.timeoutMs = 60000;
  table = std::make_unique<SlotTable>(window, slow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> attempts{0};
    table->setBeforeConnect([&](int s) {
      ++attempts;
      if (c.when == When::JustBeforeConnect) table->releaseSlot(s);
    });
    ASSERT_EQ(open("127.0.0.1", hanging.port), SlotTable::OpenResult::Opened);
    tarvo::testing::waitUntil([&] { return attempts.load() > 0; });
    ASSERT_EQ(attempts.load(), 1);
    if (c.when != When::JustBeforeConnect) {
      std::this_thread::sleep_for(200ms);  // no second attempt may come: a span well inside the connect
      EXPECT_EQ(attempts.load(), 1) << "the connect did not wait";
      if (c.when == When::DuringConnect)
        table->releaseSlot(0);
      else
        table->stopAll();
    }
    // The bound is generous; a connect left waiting would hold the thread for minutes.
    EXPECT_TRUE(endsWithin(*table, 10s));
    table->setBeforeConnect(nullptr);
    // The slot is free for the next device at once.
    EXPECT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
    EXPECT_EQ(table->slot(0).ipText, "127.0.0.1");
    table->releaseSlot(0);
    ASSERT_TRUE(endsWithin(*table, 10s));
  }
}

TEST_F(Fixture, AConnectNobodyAnswersEndsAfterTheTimeOutAndSaysSo) {
  FullListener hanging;
  ASSERT_NE(hanging.port, 0);
  ASSERT_EQ(open("127.0.0.1", hanging.port), SlotTable::OpenResult::Opened);
  // The entry has to come from the short time-out in fast(); the system's own limit lies far
  // beyond the 5 s waited here.
  EXPECT_TRUE(events.waitFor("problem timed out", 1));
}

TEST_F(Fixture, WhyTheAttemptsFailReachesThePageOnceForEachChange) {
  // A free port on another loopback address: nothing listens there yet.
  uint16_t free = 0;
  {
    FullListener probe;
    free = probe.port;
  }
  ASSERT_NE(free, 0);
  ASSERT_EQ(open("127.0.0.6", free), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("problem refused", 1));
  std::this_thread::sleep_for(300ms);  // several more refused attempts, none of them told again
  EXPECT_EQ(events.count("problem refused"), 1);

  {
    // A device that takes the connection and never says a word.
    int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(mute, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(free);
    ::inet_pton(AF_INET, "127.0.0.6", &sa.sin_addr);
    ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(mute, 4), 0);
    EXPECT_TRUE(events.waitFor("problem no answer", 1));
    ::close(mute);
  }
  auto answering = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  // The port is free again once the mute listener's socket has gone.
  tarvo::testing::waitUntil([&] { return server.addDevice("127.0.0.6", free, answering) != 0; });
  EXPECT_TRUE(events.waitFor("problem none", 1));
  EXPECT_TRUE(events.waitFor("firmware TARVO-SIM 2.4.1", 1));
  std::lock_guard<std::mutex> l(events.m);
  std::vector<std::string> problems;
  for (auto& e : events.log)
    if (e.rfind("problem ", 0) == 0 && (problems.empty() || problems.back() != e)) problems.push_back(e);
  // A refused run may show again between the mute device and the answering one.
  std::vector<std::string> allowedA = {"problem refused", "problem no answer", "problem none"};
  std::vector<std::string> allowedB = {"problem refused", "problem no answer", "problem refused", "problem none"};
  EXPECT_TRUE(problems == allowedA || problems == allowedB) << ::testing::PrintToString(problems);
}

namespace {

// The polls' codes in the order they go out, as a device would read them.
struct CodeRecorder : PacketSender {
  std::vector<uint32_t> codes;
  int sendPacket(PacketHeader header, ByteView) override {
    codes.push_back(header.code);
    return 1;
  }
};

TEST(PollClock, EachPollAtItsPeriodInTheScheduleOrderAndAnOversleptOneOnce) {
  using Clock = PollClock::Clock;
  const Clock::time_point up{};
  PollClock polls(Timings{}, up);
  CodeRecorder s;
  struct Step {
    int atMs;
    std::vector<uint32_t> codes;
    int nextMs;
  };
  const Step steps[] = {
      {999, {}, 1000},
      {1000, {CMD_GET_CLOCK, CMD_DOOR_STATUS, CMD_GPS}, 2000},
      {2000,
       {CMD_HEARTBEAT, CMD_GET_CLOCK, CMD_STATUS_VALUE, CMD_RECORD_COUNT, CMD_DOOR_STATUS, CMD_GPS,
        CMD_CAMERA_PARAM_STATUS},
       3000},
      // Held 2.5 s past the due time: each poll once; one that missed a whole period goes on a
      // period from now (the 1 s ones at 6500), the others keep their beat (the 2 s ones at 6000).
      {5500,
       {CMD_HEARTBEAT, CMD_GET_CLOCK, CMD_STATUS_VALUE, CMD_RECORD_COUNT, CMD_DOOR_STATUS, CMD_GPS,
        CMD_CAMERA_PARAM_STATUS},
       6000},
      {6000, {CMD_HEARTBEAT, CMD_STATUS_VALUE, CMD_RECORD_COUNT, CMD_CAMERA_PARAM_STATUS}, 6500},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.atMs);
    s.codes.clear();
    Clock::time_point next = polls.sendDue(s, up + std::chrono::milliseconds(step.atMs));
    EXPECT_EQ(s.codes, step.codes);
    EXPECT_EQ(next, up + std::chrono::milliseconds(step.nextMs));
  }
}

}  // namespace
