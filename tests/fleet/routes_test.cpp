// Who gets each reply 17 of a link: the owners in the order their requests went out.
#include <gtest/gtest.h>

#include "link/DeviceSlot.h"
#include "link/Requests.h"

using namespace tarvo;

namespace {

struct Owner : RecordSink {
  int replies = 0, lost = 0;
  void onRecords(ByteView, int32_t) override { ++replies; }
  void onRecordsLost() override { ++lost; }
};

// A link that records the codes sent and fails the sends it is told to.
struct FakeLink : PacketSender {
  RecordRoutes routes;
  std::vector<uint32_t> sent;
  bool failNext = false;
  int sendPacket(PacketHeader h, ByteView) override {
    if (failNext) {
      failNext = false;
      return -1;
    }
    sent.push_back(h.code);
    return 1;
  }
  RecordRoutes* recordRoutes() override { return &routes; }
};

}  // namespace

TEST(RecordRoutes, EachReplyGoesToWhoAskedInTheOrderAsked) {
  FakeLink link;
  auto a = std::make_shared<Owner>(), b = std::make_shared<Owner>();
  EXPECT_EQ(requestRecords(link, a), 1);
  EXPECT_EQ(requestRecords(link), 1);  // the page's own
  EXPECT_EQ(requestRecords(link, b), 1);
  link.failNext = true;
  EXPECT_EQ(requestRecords(link, a), -1);  // not sent: nothing is owed for it
  EXPECT_EQ(link.sent, (std::vector<uint32_t>{CMD_RECORDS, CMD_RECORDS, CMD_RECORDS}));
  EXPECT_EQ(link.routes.owed(), 3u);
  EXPECT_EQ(link.routes.position(a.get()), 0);
  EXPECT_EQ(link.routes.position(b.get()), 2);

  EXPECT_EQ(link.routes.take(), a);
  EXPECT_EQ(link.routes.take(), nullptr);  // the page's
  EXPECT_EQ(link.routes.position(b.get()), 0);
  EXPECT_EQ(link.routes.take(), b);
  EXPECT_EQ(link.routes.take(), nullptr);  // a reply nobody asked for goes to the page
  EXPECT_EQ(link.routes.position(a.get()), -1);
}

TEST(RecordRoutes, ADroppedLinkTellsEveryOwnerStillWaitingAndOwesNothingAfter) {
  FakeLink link;
  auto a = std::make_shared<Owner>(), b = std::make_shared<Owner>();
  requestRecords(link, a);
  requestRecords(link);
  requestRecords(link, b);
  link.routes.take();  // a's reply came
  link.routes.linkEnded();
  EXPECT_EQ(a->lost, 0);
  EXPECT_EQ(b->lost, 1);
  EXPECT_EQ(link.routes.owed(), 0u);
  EXPECT_EQ(link.routes.take(), nullptr);
  // The next link starts with nothing owed: its first reply is its first request's.
  requestRecords(link, a);
  EXPECT_EQ(link.routes.take(), a);
}

TEST(RecordRoutes, ALinkWithoutRoutesSendsPlainly) {
  struct Plain : PacketSender {
    int n = 0;
    int sendPacket(PacketHeader h, ByteView) override { return h.code == CMD_RECORDS ? ++n, 1 : -1; }
  } plain;
  EXPECT_EQ(requestRecords(plain, std::make_shared<Owner>()), 1);
  EXPECT_EQ(plain.n, 1);
}
