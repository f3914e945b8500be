// Who gets each reply 17 of a link: the owners in the order their requests went out.
#include <gtest/gtest.h>

#include <chrono>

#include "link/DeviceSlot.h"
#include "link/Requests.h"

using namespace tarvo;

namespace {

struct Owner : RecordSink {
  int replies = 0, lost = 0;
  void onRecords(ByteView, int32_t) override { ++replies; }
  int noReply = 0;
  void onRecordsLost(RecordLoss why) override { ++(why == RecordLoss::NoReply ? noReply : lost); }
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
  Owner page;
  link.routes.linkEnded(&page);
  EXPECT_EQ(a->lost, 0);
  EXPECT_EQ(b->lost, 1);
  EXPECT_EQ(page.lost, 1);
  EXPECT_EQ(link.routes.owed(), 0u);
  // The page's own download was among the lost: a reply nobody asked for is not written for it.
  std::shared_ptr<RecordSink> unasked = link.routes.take();
  ASSERT_NE(unasked, nullptr);
  EXPECT_NE(unasked, a);
  EXPECT_NE(unasked, b);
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

namespace {

int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int WAIT = 30000;

}  // namespace

TEST(RecordRoutes, ARequestWhoseReplyHasNotBegunInTimeIsGivenUpAndItsLateReplyGoesNowhere) {
  FakeLink link;
  Owner page;
  auto a = std::make_shared<Owner>(), b = std::make_shared<Owner>();
  const int64_t sent = steadyNow();
  requestRecords(link, a);
  requestRecords(link);
  requestRecords(link, b);
  link.routes.expire(sent + WAIT - 1000, WAIT, &page);
  EXPECT_EQ(a->noReply + b->noReply + page.noReply, 0);
  link.routes.expire(steadyNow() + WAIT, WAIT, &page);
  EXPECT_EQ(a->noReply, 1);
  EXPECT_EQ(b->noReply, 1);
  EXPECT_EQ(page.noReply, 1);  // told once
  link.routes.expire(steadyNow() + 2 * WAIT, WAIT, &page);
  EXPECT_EQ(a->noReply + b->noReply + page.noReply, 3) << "each is told once";
  EXPECT_EQ(link.routes.position(a.get()), -1);

  EXPECT_EQ(link.routes.owed(), 3u);  // their replies may still come

  // A reply that comes now answers the oldest request still waiting; the rest go nowhere.
  auto c = std::make_shared<Owner>();
  requestRecords(link, c);
  EXPECT_EQ(link.routes.position(c.get()), 0);
  EXPECT_EQ(link.routes.take(), c);
  for (int i = 0; i < 3; ++i) {
    std::shared_ptr<RecordSink> late = link.routes.take();
    ASSERT_NE(late, nullptr) << i;  // not the page
    EXPECT_NE(late, a);
    EXPECT_NE(late, b);
    late->onRecords(ByteView(), 0);
  }
  EXPECT_EQ(link.routes.owed(), 0u);
  EXPECT_EQ(a->replies + b->replies + page.replies, 0);
  // A link that ends tells no one twice.
  link.routes.linkEnded(&page);
  EXPECT_EQ(a->lost + b->lost + c->lost + page.lost, 0);
}

// A device that never answers one request: the next request is answered, and answered once.
TEST(RecordRoutes, ARequestTheDeviceNeverAnswersCostsThatRequestOnly) {
  FakeLink link;
  auto a = std::make_shared<Owner>(), b = std::make_shared<Owner>();
  requestRecords(link, a);
  link.routes.expire(steadyNow() + WAIT, WAIT);
  EXPECT_EQ(a->noReply, 1);
  for (int round = 0; round < 3; ++round) {
    requestRecords(link, b);
    EXPECT_EQ(link.routes.take(), b) << round;
    link.routes.expire(steadyNow() + 10 * WAIT, WAIT);
  }
  EXPECT_EQ(b->noReply, 0);
}

TEST(RecordRoutes, TimeTheReceiveThreadCouldNotReadIsNotCountedAgainstAReply) {
  FakeLink link;
  auto a = std::make_shared<Owner>();
  requestRecords(link, a);
  link.routes.credit(20000);  // a handler held the thread (a message box, a large workbook)
  link.routes.expire(steadyNow() + WAIT, WAIT);
  EXPECT_EQ(a->noReply, 0);
  link.routes.expire(steadyNow() + WAIT + 20000, WAIT);
  EXPECT_EQ(a->noReply, 1);
  link.routes.credit(5000);  // nothing waits any more
  EXPECT_EQ(a->noReply, 1);
}

TEST(RecordRoutes, AfterThePagesDownloadWasLostAReplyNobodyAskedForIsDropped) {
  struct Case {
    const char* name;
    bool byExpiry;  // else the link ends
  } const cases[] = {{"no reply", true}, {"link dropped", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FakeLink link;
    Owner page;
    requestRecords(link);
    requestRecords(link);  // two presses: one message
    if (k.byExpiry) {
      link.routes.expire(steadyNow() + WAIT, WAIT, &page);
      EXPECT_EQ(page.noReply, 1);
      link.routes.take();
      link.routes.take();
    } else {
      link.routes.linkEnded(&page);
      EXPECT_EQ(page.lost, 1);
    }
    EXPECT_EQ(link.routes.owed(), 0u);
    // An unasked reply (on this or the next link) is not the page's to write now ...
    std::shared_ptr<RecordSink> unasked = link.routes.take();
    ASSERT_NE(unasked, nullptr);
    unasked->onRecords(ByteView(), 0);
    EXPECT_EQ(page.replies, 0);
    // ... until the page asks again.
    requestRecords(link);
    EXPECT_EQ(link.routes.take(), nullptr);
    EXPECT_EQ(link.routes.take(), nullptr);
  }
}
