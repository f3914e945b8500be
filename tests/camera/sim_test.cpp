// The camera transfers against the simulated device on loopback: the 11 -> 24 -> 25
// chain of both channels after connecting, the faults of a transfer, and the
// recording cycle 51 -> 254 -> 51.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../support/WaitUntil.h"
#include "../support/NoWindow.h"
#include "devsim/SimServer.h"
#include "link/DeviceSlot.h"
#include "link/Requests.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// What the camera part of the page received, from the receive thread.
struct Camera : CameraSink {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> log;
  std::vector<size_t> frameBytes;
  int recordFrames = 0;  // notices to answer "go on"
  int overlays = 0;
  int firstTracks = -1;

  void add(std::string e) {
    std::lock_guard<std::mutex> l(m);
    log.push_back(std::move(e));
    cv.notify_all();
  }
  bool waitFor(const std::string& e, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, limit, [&] { return std::find(log.begin(), log.end(), e) != log.end(); });
  }
  bool has(const std::string& e) {
    std::lock_guard<std::mutex> l(m);
    return std::find(log.begin(), log.end(), e) != log.end();
  }
  void onChannelPicture(int ch, ByteView f, const ImageInfo& info) override {
    {
      std::lock_guard<std::mutex> l(m);
      frameBytes.push_back(f.size);
    }
    add("picture " + std::to_string(ch) + " " + std::to_string(info.w) + "x" + std::to_string(info.h));
  }
  void onAuxImage(int which, int ch, ByteView g, int w, int h) override {
    add("aux" + std::to_string(which) + " " + std::to_string(ch) + " " +
        (g.size == static_cast<size_t>(w * h) ? "ok" : "bad"));
  }
  void onOverlayFrame(int ch, ByteView, int, int, const OverlayHeader& head, int, int) override {
    {
      std::lock_guard<std::mutex> l(m);
      ++overlays;
      if (firstTracks < 0) firstTracks = head.n;
    }
    add("overlay " + std::to_string(ch));
  }
  bool onFrameCycleNotice(int ch) override {
    std::lock_guard<std::mutex> l(m);
    bool more = recordFrames-- > 0;
    log.push_back("notice " + std::to_string(ch) + (more ? " more" : " stop"));
    cv.notify_all();
    return more;
  }
};

struct Page : NullDevicePage {
  Camera cam;
  CameraSink& camera() override { return cam; }
};

struct Sim : ::testing::Test {
  tarvo::testing::NoWindow window;
  sim::SimServer server;
  std::shared_ptr<sim::SimDevice> device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{7});
  std::shared_ptr<Page> page = std::make_shared<Page>();
  std::unique_ptr<SlotTable> table;
  uint16_t port = 0;

  void SetUp() override {
    Timings t;
    t.timeoutMs = 1000;
    t.firstPictureDelayMs = 20;
    t.secondPictureDelayMs = 20;
    t.reconnectPauseMs = 100;
    t.socketPollMs = 10;
    table = std::make_unique<SlotTable>(window, t);
    port = server.addDevice("127.0.0.1", 0, device);
    ASSERT_NE(port, 0);
  }
  void connect() {
    auto keep = page;
    ASSERT_EQ(table->openDeviceSlot("127.0.0.1", port, [keep](int) { return keep; }), SlotTable::OpenResult::Opened);
  }
  void TearDown() override {
    table.reset();
    server.stop();
  }
};

TEST_F(Sim, ConnectingFetchesBothChannelsThroughTheWholeChain) {
  connect();
  for (const char* e : {"picture 0 352x288", "aux1 0 ok", "aux2 0 ok", "picture 1 352x288", "aux1 1 ok", "aux2 1 ok"})
    EXPECT_TRUE(page->cam.waitFor(e)) << e;
  std::lock_guard<std::mutex> l(page->cam.m);
  ASSERT_EQ(page->cam.frameBytes.size(), 2u);
  EXPECT_EQ(page->cam.frameBytes[0], 1105920u);
  // Every block was acknowledged once and each transfer closed with its end packet (the last
  // end may still be on its way to the simulator when the page has its picture).
  int ends = 0;
  tarvo::testing::waitUntil([&] {
    ends = 0;
    for (auto& r : device->received())
      if ((r.code == CMD_CHANNEL_PICTURE || r.code == CMD_AUX_PICTURE_1 || r.code == CMD_AUX_PICTURE_2) &&
          r.endMark == END_MARK)
        ++ends;
    return ends >= 6;
  });
  EXPECT_EQ(ends, 6);
}

TEST_F(Sim, WrongBlockNumbersAreDroppedAndTheChainStillCompletes) {
  device->setFault(sim::Fault::WrongBlock, 0);
  connect();
  EXPECT_TRUE(page->cam.waitFor("aux2 1 ok"));
  std::lock_guard<std::mutex> l(page->cam.m);
  EXPECT_EQ(page->cam.log.size(), 6u);
}

TEST_F(Sim, TotalThatIsNotWTimesHStopsTheChainWithoutAnEndPacket) {
  {
    std::lock_guard<std::mutex> l(device->mutex);
    device->camera.auxWidth = 320;
    device->camera.auxHeight = 240;
  }
  device->setFault(sim::Fault::WrongTotal, 1);  // the first aux head is one row short
  connect();
  EXPECT_TRUE(page->cam.waitFor("picture 0 320x240"));
  // The short transfer is acknowledged block by block but never ended; the link's own polls keep
  // it up while the device waits, and the chain stays stopped until a picture is asked again.
  auto heartbeats = [&] { return device->requestCounts()[CMD_HEARTBEAT]; };
  const int before = heartbeats();
  tarvo::testing::waitUntil([&] { return heartbeats() >= before + 2; });
  int opens = 0, auxAcks = 0, auxEnds = 0;
  for (auto& r : device->received()) {
    if (r.code == CMD_DEVICE_INFO) ++opens;
    if ((r.code == CMD_AUX_PICTURE_1 || r.code == CMD_AUX_PICTURE_2) && r.channel == 0) {
      if (r.endMark == END_MARK)
        ++auxEnds;
      else if (r.block >= 0 && r.payload.empty())
        ++auxAcks;
    }
  }
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(table->slot(0).dropCount.load(), 0);
  EXPECT_GT(auxAcks, 1);  // the request and the acknowledgements of the short transfer
  EXPECT_EQ(auxEnds, 0);  // no end packet for it
  EXPECT_FALSE(page->cam.has("aux2 0 ok"));
}

TEST_F(Sim, RecordingCycleRunsUntilTheNoticeSaysStop) {
  page->cam.recordFrames = 3;
  connect();
  ASSERT_TRUE(page->cam.waitFor("aux2 1 ok"));
  requestPicture(table->slot(0), CMD_OVERLAY_FRAME, 1);
  EXPECT_TRUE(page->cam.waitFor("notice 1 stop"));
  tarvo::testing::waitUntil([&] {
    std::lock_guard<std::mutex> l(page->cam.m);
    return page->cam.overlays >= 4;
  });
  std::this_thread::sleep_for(50ms);  // no overlay may follow the stop: a short span
  std::lock_guard<std::mutex> l(page->cam.m);
  EXPECT_EQ(page->cam.overlays, 4);
  EXPECT_GE(page->cam.firstTracks, 0);
  EXPECT_LE(page->cam.firstTracks, 20);
}

// Overlay frames come at the camera's 25 per second however fast the client asks: eleven frames
// span at least ten frame periods (a lower bound only, which a busy machine cannot break).
TEST_F(Sim, RecordingIsPacedAtTwentyFiveFramesASecond) {
  page->cam.recordFrames = 10;
  connect();
  ASSERT_TRUE(page->cam.waitFor("aux2 1 ok"));
  auto started = std::chrono::steady_clock::now();
  requestPicture(table->slot(0), CMD_OVERLAY_FRAME, 0);
  ASSERT_TRUE(page->cam.waitFor("notice 0 stop", 20000ms));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 10 * 40ms);
  std::lock_guard<std::mutex> l(page->cam.m);
  EXPECT_EQ(page->cam.overlays, 11);
}

TEST_F(Sim, LinkDroppedMidTransferReconnectsAndFetchesAgain) {
  device->setFault(sim::Fault::DropMidTransfer, 1);
  connect();
  // The first picture is lost with the link; after reconnecting both channels come.
  EXPECT_TRUE(page->cam.waitFor("aux2 1 ok", 10000ms));
  EXPECT_TRUE(page->cam.waitFor("aux2 0 ok", 10000ms));
}

}  // namespace
