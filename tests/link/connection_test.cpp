#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devsim/SimServer.h"
#include "../support/FastTimings.h"
#include "link/DeviceSlot.h"
#include "link/Requests.h"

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
  bool waitFor(const std::string& e, int times, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, limit, [&] { return std::count(log.begin(), log.end(), e) >= times; });
  }
};

struct RecordingPage : NullDevicePage {
  struct Status : StatusSink {
    Events* ev;
    void showLinkStatus(LinkStatus s) override { ev->add(s == LinkStatus::Connected ? "connected" : "connecting"); }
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
    window.ev = &events;
    table = std::make_unique<SlotTable>(window, fast());
    port = server.addDevice("127.0.0.1", 0, device);
    ASSERT_NE(port, 0);
  }
  void TearDown() override {
    table.reset();
    server.stop();
  }
  SlotTable::OpenResult open(const std::string& ip, uint16_t p) {
    return table->openDeviceSlot(ip, p, [this](int) { return std::make_shared<RecordingPage>(&events); });
  }
};

}  // namespace

TEST_F(Fixture, OpensWithRequestOneThenBothPicturesAndShowsTheTexts) {
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("connected", 1));
  ASSERT_TRUE(events.waitFor("firmware TARVO-SIM 2.4.1", 1));
  for (int i = 0; i < 100; ++i) {
    int requests = 0;
    for (auto& r : device->received()) requests += (r.code == 11 && r.requestMark == REQUEST_MARK);
    if (requests >= 2) break;
    std::this_thread::sleep_for(10ms);
  }
  auto got = device->received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].code, 1u);
  std::vector<int> pictureChannels;
  for (auto& r : got)
    if (r.code == 11 && r.requestMark == REQUEST_MARK) pictureChannels.push_back(r.channel);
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
      {sim::Fault::WrongMagic, "wrong magic"},         {sim::Fault::Silence, "silence"},
      {sim::Fault::CloseMidPayload, "close mid-payload"}, {sim::Fault::CloseMidHeader, "close mid-header"},
      {sim::Fault::OversizeLength, "oversize length"}, {sim::Fault::Garbage, "garbage"},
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
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("connected", 1));
  device->silenceMs = 330;  // past the 300 ms time-out, inside its grace
  device->setFault(sim::Fault::Silence, 1);
  requestClock(table->slot(0));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(events.count("ended"), 0);
  device->silenceMs = 800;  // a device that really stopped answering still loses its link
  device->setFault(sim::Fault::Silence, 1);
  requestClock(table->slot(0));
  EXPECT_TRUE(events.waitFor("ended", 1, 2000ms));
}

TEST_F(Fixture, TrickledRepliesAreReadWhole) {
  device->setFault(sim::Fault::Trickle, 0);
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  ASSERT_TRUE(events.waitFor("firmware TARVO-SIM 2.4.1", 1, 8000ms));
  EXPECT_EQ(events.count("ended"), 0);
}

TEST_F(Fixture, SameAddressIsRefusedAlsoOnAnotherPortAndBehindAReleasedSlot) {
  ASSERT_EQ(open("127.0.0.3", port), SlotTable::OpenResult::Opened);
  ASSERT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::Opened);
  EXPECT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::SameIp);
  EXPECT_EQ(open("127.0.0.1", static_cast<uint16_t>(port + 1)), SlotTable::OpenResult::SameIp);
  table->releaseSlot(0);  // slot 0 is released; 127.0.0.1 lives in slot 1 behind it
  EXPECT_EQ(open("127.0.0.1", port), SlotTable::OpenResult::SameIp);
}

TEST_F(Fixture, SeventeenthConnectOpensNothing) {
  for (int i = 0; i < SLOT_COUNT; ++i)
    ASSERT_EQ(open("127.0.1." + std::to_string(i + 1), 1), SlotTable::OpenResult::Opened) << i;
  EXPECT_EQ(open("127.0.2.1", 1), SlotTable::OpenResult::Full);
}

TEST_F(Fixture, FirstConnectRemovesTheStartPageEvenWhenNothingAnswers) {
  ASSERT_EQ(open("127.0.0.9", 1), SlotTable::OpenResult::Opened);  // nothing listens there
  EXPECT_TRUE(events.waitFor("remove -1 0", 1));
  ASSERT_EQ(open("127.0.0.8", 1), SlotTable::OpenResult::Opened);
  EXPECT_TRUE(events.waitFor("add 1", 1));
  std::this_thread::sleep_for(50ms);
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
  for (int i = 0; i < 200 && !table->allThreadsEnded(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(table->allThreadsEnded());
  for (int i = 0; i < 200 && server.openConnections() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.openConnections(), 0);  // no connection of a released slot is left open
}
