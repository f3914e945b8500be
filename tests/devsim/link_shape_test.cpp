// The simulator's slow link: what it sends and what it receives take the time their size and
// delay say. Bounded from below only: a loaded machine may always be slower.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devsim/SimServer.h"
#include "link/PacketHeader.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

Bytes request(uint32_t code, size_t payloadBytes = 0) {
  PacketHeader h;
  h.code = code;
  h.requestMark = REQUEST_MARK;
  h.endMark = END_MARK;
  Bytes payload(payloadBytes, 0x5a);
  return encodePacket(h, ByteView(payload.data(), payload.size()));
}

int connectTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{60, 0};  // a bound against a hang, not a speed check
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

bool sendAll(int fd, const Bytes& b) {
  for (size_t at = 0; at < b.size();) {
    ssize_t w = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
    if (w <= 0) return false;
    at += static_cast<size_t>(w);
  }
  return true;
}

// Reads until `n` bytes have come; false on close or time-out.
bool receive(int fd, size_t n) {
  uint8_t buf[65536];
  while (n) {
    ssize_t r = ::recv(fd, buf, std::min(n, sizeof buf), 0);
    if (r <= 0) return false;
    n -= static_cast<size_t>(r);
  }
  return true;
}

constexpr uint32_t UNANSWERED_CODE = 200;   // no handler: the device reads it and says nothing
constexpr size_t DOWNLOAD_RECORDS = 27778;  // about 1 MB of reply

struct Case {
  const char* name;
  sim::LinkShape shape;
  size_t silentRequests;  // unanswered requests of 1440 payload bytes sent before the last one
  uint32_t lastCode;      // answered: its reply ends the timing
  size_t replyBytes;
  double floorSeconds;  // what the link alone takes for these bytes
};

class ShapedLink : public ::testing::TestWithParam<Case> {};

TEST_P(ShapedLink, TakesAtLeastWhatItsSizeAndDelaySay) {
  const Case& c = GetParam();
  sim::SimServer server;
  auto device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  {
    std::vector<CountRecord> log = sim::scenarioRecords("max");
    log.resize(DOWNLOAD_RECORDS);
    std::lock_guard<std::mutex> l(device->mutex);
    device->records.setLog(log);
  }
  uint16_t port = server.addDevice("127.0.0.1", 0, device, c.shape);
  ASSERT_NE(port, 0);
  int fd = connectTo(port);
  ASSERT_GE(fd, 0);
  Bytes out;
  for (size_t i = 0; i < c.silentRequests; ++i) {
    Bytes r = request(UNANSWERED_CODE, MAX_REQUEST_PAYLOAD);
    out.insert(out.end(), r.begin(), r.end());
  }
  Bytes last = request(c.lastCode);
  out.insert(out.end(), last.begin(), last.end());
  auto t0 = Clock::now();
  ASSERT_TRUE(sendAll(fd, out));
  ASSERT_TRUE(receive(fd, c.replyBytes));
  double took = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_GE(took, 0.8 * c.floorSeconds) << took << " s for what the link takes " << c.floorSeconds << " s to carry";
  ::close(fd);
  server.stop();
}

constexpr double MB_PER_S = 1e6;
const size_t UPLOAD_BYTES = 700 * (HEADER_SIZE + MAX_REQUEST_PAYLOAD) + HEADER_SIZE;
const size_t DOWNLOAD_BYTES = HEADER_SIZE + DOWNLOAD_RECORDS * CountRecord::SIZE;

INSTANTIATE_TEST_SUITE_P(Directions, ShapedLink,
                         ::testing::Values(
                             // A reply of a megabyte comes at the rate, a delay each way added.
                             Case{"DownloadAtOneMegabyteASecond",
                                  {1000000, 5},
                                  0,
                                  CMD_RECORDS,
                                  DOWNLOAD_BYTES,
                                  DOWNLOAD_BYTES / MB_PER_S + 0.010},
                             // A megabyte sent to the device reaches it at the rate, whatever it answers.
                             Case{"RequestsAtOneMegabyteASecond",
                                  {1000000, 5},
                                  700,
                                  CMD_HEARTBEAT,
                                  HEADER_SIZE,
                                  UPLOAD_BYTES / MB_PER_S + 0.010},
                             // A small request and its reply: the delay once each way.
                             Case{"RoundTripOfTheDelayEachWay", {0, 150}, 0, CMD_HEARTBEAT, HEADER_SIZE, 0.300}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The timetable of one direction: no shape brings everything at once; a shape at its rate and delay.
TEST(ShapedDirection, ArrivalsFollowTheRateAndTheDelay) {
  EXPECT_FALSE(sim::LinkShape{}.on());
  sim::ShapedDirection d{sim::LinkShape{}};
  auto t = Clock::now();
  EXPECT_EQ(d.arrival(t, 1 << 20), t);
  sim::ShapedDirection slow{sim::LinkShape{1000, 5}};
  EXPECT_EQ(slow.arrival(t, 1000), t + std::chrono::seconds(1) + std::chrono::milliseconds(5));
  // Handed over meanwhile, the next bytes wait for the link to be free.
  EXPECT_EQ(slow.arrival(t, 500), t + std::chrono::milliseconds(1505));
}

}  // namespace
