// Released slots leave nothing behind: after rounds of fifteen devices opened and released around
// one that stays, the process has the threads and descriptors it had with that one device alone.
#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "../support/WaitUntil.h"
#include "devsim/SimServer.h"
#include "../support/FastTimings.h"
#include "../support/NoWindow.h"
#include "link/DeviceSlot.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

int entries(const char* dir) {
  DIR* d = opendir(dir);
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n - (std::string(dir) == "/proc/self/fd" ? 1 : 0);  // the listing's own descriptor
}

struct Figures {
  int threads = 0;
  int fds = 0;
  bool operator==(const Figures& o) const { return threads == o.threads && fds == o.fds; }
};

Figures now() { return {entries("/proc/self/task"), entries("/proc/self/fd")}; }

// Nothing polls these devices, so a receive time-out would drop every link each time-out and
// the figures would be taken at a random point of the staying device's reconnect cycle: the
// links drop only when a device closes them.
Timings timings() {
  Timings t = tarvo::testing::fastTimings();
  t.timeoutMs = 30000;
  return t;
}

// Counts the ends of its links.
struct CountingPage : NullDevicePage {
  struct Status : StatusSink {
    std::atomic<int> ended{0};
    void onConnectionEnded() override { ++ended; }
  } counter;
  StatusSink& status() override { return counter; }
};

struct Fixture : ::testing::Test {
  tarvo::testing::NoWindow window;
  sim::SimServer server;
  std::unique_ptr<SlotTable> table = std::make_unique<SlotTable>(window, timings());
  std::vector<uint16_t> ports;
  std::shared_ptr<CountingPage> staying;

  void TearDown() override {
    table.reset();
    server.stop();
  }
  SlotTable::OpenResult open(const std::string& ip, uint16_t port) {
    return table->openDeviceSlot(ip, port, [this](int s) -> std::shared_ptr<DevicePage> {
      if (s != 0) return std::make_shared<NullDevicePage>();
      staying = std::make_shared<CountingPage>();
      return staying;
    });
  }
  // Waits (bounded) until `ok` holds; a leak never lets it, and the expectation after it says so.
  template <class F>
  static void settle(F ok) {
    tarvo::testing::waitUntil(ok);
  }
};

}  // namespace

TEST_F(Fixture, FifteenDevicesReleasedThreeTimesLeaveNoThreadAndNoDescriptor) {
  // Ten devices answer; five addresses have nothing listening, so their slots are released while
  // they retry their connect. One device closes its link at every reply, so its slot is released
  // in the middle of a reconnect too.
  for (int i = 1; i <= 11; ++i) {
    auto device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
    if (i == 2) device->setFault(sim::Fault::CloseMidPayload, 0);  // every reply costs a reconnect
    uint16_t port = server.addDevice("127.0.0." + std::to_string(i), 0, device);
    ASSERT_NE(port, 0);
    ports.push_back(port);
  }
  ASSERT_EQ(open("127.0.0.1", ports[0]), SlotTable::OpenResult::Opened);
  settle([&] { return table->slot(0).connected.load() == 1 && server.openConnections() == 1; });
  ASSERT_EQ(table->slot(0).connected.load(), 1);
  // The link counts as up a moment before its threads (the simulator's, the slot's) show in
  // /proc: the figures are taken once they have held still for 30 readings.
  Figures start = now();
  for (int same = 0, i = 0; same < 30 && i < 1000; ++i) {
    std::this_thread::sleep_for(10ms);
    const Figures f = now();
    same = f == start ? same + 1 : 0;
    start = f;
  }

  for (int round = 0; round < 3; ++round) {
    for (int i = 2; i <= 11; ++i)
      ASSERT_EQ(open("127.0.0." + std::to_string(i), ports[static_cast<size_t>(i - 1)]), SlotTable::OpenResult::Opened)
          << "round " << round << " device " << i;
    for (int i = 12; i <= 16; ++i)
      ASSERT_EQ(open("127.0.0." + std::to_string(i), 1), SlotTable::OpenResult::Opened) << "round " << round;
    settle([&] { return server.openConnections() >= 10; });  // device 2 may be between links
    EXPECT_GE(server.openConnections(), 10) << "round " << round;
    for (int s = 1; s < SLOT_COUNT; ++s) table->releaseSlot(s);
    // The released slots are handed out again next round only once their threads ended.
    settle([&] { return table->runningThreads() == 1 && server.openConnections() == 1 && now() == start; });
    EXPECT_EQ(table->runningThreads(), 1) << "round " << round;
    EXPECT_EQ(server.openConnections(), 1) << "round " << round;
    Figures after = now();
    EXPECT_EQ(after.threads, start.threads) << "round " << round;
    EXPECT_EQ(after.fds, start.fds) << "round " << round;
  }
  EXPECT_EQ(table->slot(0).connected.load(), 1);
  EXPECT_EQ(staying->counter.ended.load(), 0);  // the device that stayed kept its one link throughout
}
