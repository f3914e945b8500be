#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "../support/WaitUntil.h"
#include "../support/FastTimings.h"
#include "../support/NoWindow.h"
#include "devsim/SimServer.h"
#include "link/DeviceSlot.h"
#include "link/Requests.h"
#include "link/Trace.h"
#include "records/CountRecord.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Keeps what reply 27 and reply 17 bring, from the receive thread.
struct CapturingPage : NullDevicePage {
  std::mutex m;
  std::condition_variable cv;
  bool connected = false;
  int32_t shownCount = -1;
  int replies = 0;
  Bytes payload;
  int32_t recordNum = -1;
  std::vector<RecordLoss> losses;
  std::vector<size_t> arrived;          // `have` of each telling while a reply came, before it was handed over
  std::function<void()> whileHandling;  // runs in the reply's handler, on the receive thread

  struct Status : StatusSink {
    CapturingPage* p;
    void showLinkStatus(LinkStatus s) override {
      p->note([&] { p->connected = s == LinkStatus::Connected; });
    }
    void showRecordCount(int32_t n) override {
      p->note([&] { p->shownCount = n; });
    }
  } status_;
  struct Records : RecordSink {
    CapturingPage* p;
    void onRecords(ByteView payload, int32_t n) override {
      if (p->whileHandling) p->whileHandling();
      p->note([&] {
        p->payload.assign(payload.data, payload.data + payload.size);
        p->recordNum = n;
        ++p->replies;
      });
    }
    void onRecordsLost(RecordLoss why) override {
      p->note([&] { p->losses.push_back(why); });
    }
    void onRecordsArriving(size_t have, size_t length, int32_t) override {
      p->note([&] {
        if (p->replies == 0) p->arrived.push_back(have);
        p->arrivedOf = length;
      });
    }
  } records_;
  size_t arrivedOf = 0;

  CapturingPage() {
    status_.p = this;
    records_.p = this;
  }
  StatusSink& status() override { return status_; }
  RecordSink& records() override { return records_; }

  // Runs f with m held and then wakes the waiter. f must not call note or waitFor, because m is
  // not recursive.
  template <typename F>
  void note(F&& f) {
    std::lock_guard<std::mutex> l(m);
    f();
    cv.notify_all();
  }
  // Evaluates pred with m held, and before the first sleep, so a reply that came early is not
  // missed. Returns false if pred still fails when the time is up.
  template <typename Pred>
  bool waitFor(Pred&& pred) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, 60s, pred);  // a bound, not a speed check: sanitizer builds are slow with 6 MiB
  }
};

// Nothing polls here, so a short time-out would drop the silent link and, on a loaded machine,
// lose the one request 17 while the device is still building its 6 MiB.
Timings fast() {
  Timings t = tarvo::testing::fastTimings(20);
  t.timeoutMs = 30000;
  return t;
}

// The expected reply size is expectedWhole records plus half a record for a partial tail: "short"
// is 45 * 36 + 18 = 1638 bytes.
struct Scenario {
  const char* name;
  size_t expectedWhole;  // whole records in the reply
  bool partialTail;      // a cut record follows them
};

class RecordLink : public ::testing::TestWithParam<Scenario> {};

}  // namespace

TEST_P(RecordLink, ReplySeventeenReachesThePageWithTheLastCount) {
  const Scenario& sc = GetParam();
  tarvo::testing::NoWindow window;
  sim::SimServer server;
  auto device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  ASSERT_TRUE(sim::configureRecords(*device, sc.name));
  uint16_t port = server.addDevice("127.0.0.1", 0, device);
  ASSERT_NE(port, 0);
  auto page = std::make_shared<CapturingPage>();
  {
    SlotTable table(window, fast());
    ASSERT_EQ(table.openDeviceSlot("127.0.0.1", port, [&](int) { return page; }), SlotTable::OpenResult::Opened);
    ASSERT_TRUE(page->waitFor([&] { return page->connected; }));
    DeviceSlot& slot = table.slot(0);

    // The count comes from reply 27 ...
    requestRecordCount(slot);
    ASSERT_TRUE(page->waitFor([&] { return page->shownCount >= 0; }));
    std::vector<CountRecord> log;
    {
      std::lock_guard<std::mutex> l(device->mutex);
      log = device->records.log;
      EXPECT_EQ(device->recordCount, static_cast<int32_t>(log.size()));
    }
    EXPECT_EQ(page->shownCount, static_cast<int32_t>(log.size()));
    EXPECT_EQ(slot.recordNum.load(), static_cast<int32_t>(log.size()));

    // ... and reply 17 is handed over with it, whatever its length.
    requestRecords(slot);
    ASSERT_TRUE(page->waitFor([&] { return page->replies == 1; }));
    std::lock_guard<std::mutex> l(page->m);
    EXPECT_EQ(page->recordNum, static_cast<int32_t>(log.size()));
    EXPECT_EQ(page->payload.size(),
              sc.expectedWhole * CountRecord::SIZE + (sc.partialTail ? CountRecord::SIZE / 2 : 0));
    EXPECT_EQ(wholeRecords(page->payload, page->recordNum), sc.expectedWhole);
    // The page heard of it as it came: from nothing to all of it, step by step.
    ASSERT_FALSE(page->arrived.empty());
    EXPECT_EQ(page->arrived.front(), 0u);
    EXPECT_EQ(page->arrived.back(), page->payload.size());
    EXPECT_EQ(page->arrivedOf, page->payload.size());
    EXPECT_TRUE(std::is_sorted(page->arrived.begin(), page->arrived.end()));
    if (page->payload.size() > 1024 * 1024) {
      EXPECT_GT(page->arrived.size(), 16u);
    }
    for (size_t i = 0; i < sc.expectedWhole; i += 1 + i / 8) {
      CountRecord got = recordAt(page->payload, i);
      EXPECT_EQ(got.id, log[i].id) << i;
      EXPECT_EQ(got.type, log[i].type) << i;
      EXPECT_EQ(got.inCount, log[i].inCount) << i;
      EXPECT_EQ(got.longitudeHemisphere, log[i].longitudeHemisphere) << i;
    }
  }
  server.stop();
}

// 174762 records of 36 bytes make 6291432 bytes, the most whole records that fit in 6 MiB
// (6291456).
INSTANTIATE_TEST_SUITE_P(Scenarios, RecordLink,
                         ::testing::Values(Scenario{"default", 60, false}, Scenario{"short", 45, true},
                                           Scenario{"empty", 0, false}, Scenario{"max", 174762, false}),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

TEST(RecordSim, DefaultLogHoldsEveryKindOfRecord) {
  std::vector<CountRecord> log = sim::scenarioRecords("default");
  EXPECT_GE(log.size(), 55u);
  EXPECT_LE(log.size(), 65u);
  // One flag per type from 0 to 37; types outside that range are tracked separately below.
  bool types[38] = {};
  bool negativeType = false, beyond = false, zeroLetter = false, negativePosition = false, paired = false;
  for (const CountRecord& r : log) {
    if (r.type >= 0 && r.type < 38) types[r.type] = true;
    negativeType |= r.type < 0;
    beyond |= r.type > 37;
    zeroLetter |= r.latitudeHemisphere == 0 || r.longitudeHemisphere == 0;
    negativePosition |= r.latitude < 0 || r.longitude < 0;
    // Needs both halves of the entry count to be non-zero, so that a mix-up of front and back
    // would show.
    paired |= (r.type == 19 || r.type == 35) && highHalf(r.inCount) && lowHalf(r.inCount);
  }
  for (int t = 0; t < 38; ++t) EXPECT_TRUE(types[t]) << t;
  EXPECT_TRUE(negativeType && beyond && zeroLetter && negativePosition && paired);
  EXPECT_EQ(sim::scenarioRecords("max").size(), 174762u);

  // A new device starts with the default log, without a call to configureRecords.
  sim::SimDevice d(sim::SimDevice::Options{});
  EXPECT_EQ(d.recordCount, static_cast<int32_t>(log.size()));
  EXPECT_FALSE(sim::configureRecords(d, "nonsense"));
  std::lock_guard<std::mutex> l(d.mutex);
  // The count is not reset here; erasing must bring both it and the reply payload to empty.
  d.records.eraseRecords();
  EXPECT_EQ(d.recordCount, 0);
  EXPECT_TRUE(d.records.replyPayload().empty());
}

namespace {

// A device that keeps answering while the records are owed: nothing here polls, so the test does.
class KeepTalking {
 public:
  explicit KeepTalking(DeviceSlot& slot)
      : thread_([this, &slot] {
          while (!stop_) {
            sendHeartbeat(slot);
            std::this_thread::sleep_for(20ms);  // the pace of the polls, not a wait
          }
        }) {}
  ~KeepTalking() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

constexpr int REPLY_WAIT_MS = 600;

Timings lossTimings() {
  Timings t = fast();
  t.recordReplyMs = REPLY_WAIT_MS;
  return t;
}

struct LossCase {
  const char* name;
  int lateReplyMs;    // the device answers the records this late (and everything else at once)
  bool dropMidReply;  // the link ends halfway through the reply
  RecordLoss why;
};

class LostDownload : public ::testing::TestWithParam<LossCase> {};

// For what no page callback announces.
template <typename Pred>
bool pollFor(Pred&& pred) {
  return tarvo::testing::waitUntil(pred, 60s);
}

// Trace lines, from whatever thread writes them.
struct Traces {
  std::mutex m;
  std::vector<std::string> lines;
  Traces() {
    setTraceSink([this](const std::string& l) {
      std::lock_guard<std::mutex> lock(m);
      lines.push_back(l);
    });
  }
  ~Traces() { setTraceSink(nullptr); }
  int count(const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
};

}  // namespace

TEST_P(LostDownload, ThePageIsToldOnceAndAReplyThatComesLaterIsNotHandedOver) {
  const LossCase& c = GetParam();
  tarvo::testing::NoWindow window;
  Traces traces;
  sim::SimServer server;
  auto device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  ASSERT_TRUE(sim::configureRecords(*device, "default"));
  {
    std::lock_guard<std::mutex> l(device->mutex);
    device->records.lateReplyMs = c.lateReplyMs;
    device->records.dropMidReply = c.dropMidReply;
  }
  uint16_t port = server.addDevice("127.0.0.1", 0, device);
  ASSERT_NE(port, 0);
  auto page = std::make_shared<CapturingPage>();
  {
    SlotTable table(window, lossTimings());
    ASSERT_EQ(table.openDeviceSlot("127.0.0.1", port, [&](int) { return page; }), SlotTable::OpenResult::Opened);
    ASSERT_TRUE(page->waitFor([&] { return page->connected; }));
    DeviceSlot& slot = table.slot(0);
    requestRecordCount(slot);
    ASSERT_TRUE(page->waitFor([&] { return page->shownCount > 0; }));
    KeepTalking talking(slot);

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(requestRecords(slot), 1);
    ASSERT_TRUE(page->waitFor([&] { return !page->losses.empty(); }));
    if (c.why == RecordLoss::NoReply) {
      EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(REPLY_WAIT_MS));
    }
    {
      std::lock_guard<std::mutex> l(page->m);
      EXPECT_EQ(page->losses, std::vector<RecordLoss>{c.why});
    }
    if (c.lateReplyMs > 0 && c.lateReplyMs < 10000) {
      // The late reply arrives and is dropped: nothing is owed any more, nothing reached the page.
      ASSERT_TRUE(pollFor([&] { return slot.records.owed() == 0; }));
      EXPECT_EQ(traces.count("records reply after its download was given up: dropped"), 1);
    } else if (c.dropMidReply) {
      // Connected again after the pause (during it the slot is still "connected" with no socket).
      ASSERT_TRUE(pollFor(
          [&] { return slot.dropCount.load() == 1 && slot.connected.load() == 1 && slot.socket.load() != -1; }));
    }
    // The page's next press is answered as ever.
    {
      std::lock_guard<std::mutex> l(device->mutex);
      device->records.lateReplyMs = 0;
      device->records.dropMidReply = false;
    }
    ASSERT_EQ(requestRecords(slot), 1);
    ASSERT_TRUE(page->waitFor([&] { return page->replies == 1; }));
    // Nothing more comes to the page, whatever the device still sends.
    for (int i = 0; i < 20; ++i) sendHeartbeat(slot);
    requestRecordCount(slot);
    ASSERT_TRUE(pollFor([&] { return device->requestCounts()[CMD_RECORD_COUNT] >= 2; }));
    std::lock_guard<std::mutex> l(page->m);
    EXPECT_EQ(page->replies, 1);
    EXPECT_EQ(page->losses.size(), 1u);
    EXPECT_EQ(page->payload.size(), 60u * CountRecord::SIZE);
  }
  server.stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, LostDownload,
                         ::testing::Values(LossCase{"late", 2000, false, RecordLoss::NoReply},
                                           LossCase{"never", 3600000, false, RecordLoss::NoReply},
                                           LossCase{"dropped_mid_reply", 0, true, RecordLoss::LinkDropped}),
                         [](const ::testing::TestParamInfo<LossCase>& i) { return std::string(i.param.name); });

// Two downloads asked back to back, the first handled slowly (a large workbook, a message box the
// operator leaves open): the second reply waited in the socket all along and is not given up.
TEST(DownloadWait, TimeSpentInAHandlerIsNotCountedAgainstTheNextReply) {
  tarvo::testing::NoWindow window;
  sim::SimServer server;
  auto device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  ASSERT_TRUE(sim::configureRecords(*device, "default"));
  uint16_t port = server.addDevice("127.0.0.1", 0, device);
  ASSERT_NE(port, 0);
  auto page = std::make_shared<CapturingPage>();
  {
    SlotTable table(window, lossTimings());
    ASSERT_EQ(table.openDeviceSlot("127.0.0.1", port, [&](int) { return page; }), SlotTable::OpenResult::Opened);
    ASSERT_TRUE(page->waitFor([&] { return page->connected; }));
    DeviceSlot& slot = table.slot(0);
    requestRecordCount(slot);
    ASSERT_TRUE(page->waitFor([&] { return page->shownCount > 0; }));
    std::atomic<int> handled{0};
    page->whileHandling = [&] {
      // A handler that takes this long is the case itself: time spent in handlers does not count.
      if (handled++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3 * REPLY_WAIT_MS));
    };
    // Between the two, other replies come: each is a moment a records reply owed would be given up.
    ASSERT_EQ(requestRecords(slot), 1);
    for (int i = 0; i < 5; ++i) sendHeartbeat(slot);
    ASSERT_EQ(requestRecords(slot), 1);
    for (int i = 0; i < 5; ++i) sendHeartbeat(slot);
    ASSERT_TRUE(page->waitFor([&] { return page->replies == 2 || !page->losses.empty(); }));
    std::lock_guard<std::mutex> l(page->m);
    EXPECT_TRUE(page->losses.empty());
    EXPECT_EQ(page->replies, 2);
  }
  server.stop();
}
