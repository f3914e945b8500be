// The platform room's sockets on loopback: what the link and the simulator count on, the same on
// Linux and on Windows.
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

using tarvo::platform::TcpSocket;
using tarvo::platform::WakeSignal;
using Result = TcpSocket::ConnectResult;
using Clock = std::chrono::steady_clock;

namespace {

uint32_t loopback() {
  uint32_t a = 0;
  EXPECT_TRUE(TcpSocket::parseIpv4("127.0.0.1", a));
  return a;
}

// Closes what it holds at the end of a test, failed or not.
struct Held {
  int fd = -1;
  explicit Held(int f = -1) : fd(f) {}
  ~Held() { TcpSocket::close(fd); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

struct Pair {
  Held listener, client, server;
  uint16_t port = 0;
};

// A listener on a free port, a client connected to it and the server's end of that link.
void connectPair(Pair& p, int timeoutMs = 30000) {
  p.listener.fd = TcpSocket::listenOn("127.0.0.1", p.port);
  ASSERT_GE(p.listener.fd, 0);
  ASSERT_NE(p.port, 0);
  p.client.fd = TcpSocket::create(timeoutMs, timeoutMs);
  ASSERT_GE(p.client.fd, 0);
  ASSERT_EQ(TcpSocket::connectTo(p.client.fd, loopback(), p.port, nullptr, 30000), Result::Connected);
  p.server.fd = TcpSocket::acceptWithin(p.listener.fd, 30000);
  ASSERT_GE(p.server.fd, 0);
}

// A port nobody listens on: one the system handed out, then closed again.
uint16_t closedPort() {
  uint16_t port = 0;
  Held taken(TcpSocket::listenOn("127.0.0.1", port));
  EXPECT_GE(taken.fd, 0);
  return port;
}

}  // namespace

struct Ipv4Case {
  std::string text;
  bool valid;
  uint8_t bytes[4];
};

TEST(Net, Ipv4IsFourDecimalNumbersAndNothingElse) {
  const Ipv4Case cases[] = {
      {"127.0.0.1", true, {127, 0, 0, 1}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"10.20.30.40", true, {10, 20, 30, 40}},
      {std::string("1.2.3.4\0junk", 12), true, {1, 2, 3, 4}},  // read up to the NUL
      {"", false, {}},
      {"1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"1.2.3.4.", false, {}},
      {".1.2.3", false, {}},
      {"1..2.3", false, {}},
      {"256.1.1.1", false, {}},
      {"1.2.3.1000", false, {}},
      {"01.2.3.4", false, {}},
      {"1.2.3.00", false, {}},
      {"1.2.3.4 ", false, {}},
      {" 1.2.3.4", false, {}},
      {"0x7f.0.0.1", false, {}},
      {"1.2.3.-4", false, {}},
      {"localhost", false, {}},
      {"1,2,3,4", false, {}},
  };
  for (const Ipv4Case& c : cases) {
    uint32_t got = 0xA5A5A5A5;
    EXPECT_EQ(TcpSocket::parseIpv4(c.text, got), c.valid) << testing::PrintToString(c.text);
    if (!c.valid) continue;
    uint8_t bytes[4];
    std::memcpy(bytes, &got, sizeof bytes);
    EXPECT_EQ(std::memcmp(bytes, c.bytes, 4), 0) << c.text << ": the first number first (network order)";
  }
}

TEST(Net, RefusedConnectIsReportedAsRefused) {
  const uint16_t port = closedPort();
  Held fd(TcpSocket::create(1000, 1000));
  ASSERT_GE(fd.fd, 0);
  WakeSignal wake;
  EXPECT_EQ(TcpSocket::connectTo(fd.fd, loopback(), port, &wake, 20000), Result::Refused);
}

TEST(Net, ConnectedSocketIsBlockingAgain) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(connectPair(p, 300));
  const uint8_t hello[] = {1, 2, 3};
  ASSERT_TRUE(TcpSocket::sendAll(p.server.fd, hello, sizeof hello));
  uint8_t buf[8];
  long got = 0;
  while (got < 3) {
    long n = TcpSocket::receive(p.client.fd, buf + got, sizeof buf - static_cast<size_t>(got));
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(std::memcmp(buf, hello, 3), 0);
  // Nothing more comes: a blocking read waits out its time-out, a non-blocking one would not.
  const auto before = Clock::now();
  EXPECT_LT(TcpSocket::receive(p.client.fd, buf, sizeof buf), 0);
  EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(200));
}

TEST(Net, WakeSignalEndsAWaitingConnect) {
  // A listener that accepts nothing: once its queue is full, the system drops further SYNs and a
  // connect waits. Filled until one attempt runs out of time.
  uint16_t port = 0;
  Held listener(TcpSocket::listenOn("127.0.0.1", port));
  ASSERT_GE(listener.fd, 0);
  std::vector<std::unique_ptr<Held>> queued;
  Result r = Result::Connected;
  while (r == Result::Connected && queued.size() < 512) {
    queued.push_back(std::make_unique<Held>(TcpSocket::create(1000, 1000)));
    ASSERT_GE(queued.back()->fd, 0);
    r = TcpSocket::connectTo(queued.back()->fd, loopback(), port, nullptr, 1500);
  }
  ASSERT_EQ(r, Result::TimedOut) << "after " << queued.size() << " connects";

  Held fd(TcpSocket::create(1000, 1000));
  ASSERT_GE(fd.fd, 0);
  WakeSignal wake;
  ASSERT_GE(wake.handle(), 0);
  auto connect =
      std::async(std::launch::async, [&] { return TcpSocket::connectTo(fd.fd, loopback(), port, &wake, 120000); });
  // Whether the connect is waiting yet or not, the signal stays until cleared and ends it.
  EXPECT_EQ(connect.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "it does wait";
  wake.signal();
  ASSERT_EQ(connect.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(connect.get(), Result::Interrupted);

  // Cleared, the same signal no longer ends a connect: this one runs out of its own time.
  wake.clear();
  Held again(TcpSocket::create(1000, 1000));
  ASSERT_GE(again.fd, 0);
  EXPECT_EQ(TcpSocket::connectTo(again.fd, loopback(), port, &wake, 500), Result::TimedOut);
}

TEST(Net, ShutdownEndsAReceiveBlockedInAnotherThread) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(connectPair(p, 120000));
  auto reading = std::async(std::launch::async, [&] {
    uint8_t b[16];
    return TcpSocket::receive(p.client.fd, b, sizeof b);
  });
  EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "nothing to read yet";
  TcpSocket::shutdownBoth(p.client.fd);
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_LE(reading.get(), 0);
}

TEST(Net, SendingToAClosedPeerFailsWithoutEndingTheProgram) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(connectPair(p));
  TcpSocket::resetOnClose(p.server.fd);
  TcpSocket::close(p.server.fd);
  p.server.fd = -1;
  std::vector<uint8_t> block(64 * 1024, 0x5A);
  // The first failure reports the reset; those after it find the link broken, which on Linux
  // would raise SIGPIPE and end the program.
  int failures = 0;
  for (int i = 0; i < 2000 && failures < 3; ++i)
    if (!TcpSocket::sendAll(p.client.fd, block.data(), block.size())) ++failures;
  EXPECT_EQ(failures, 3) << "every send after the peer's reset fails";
}

TEST(Net, PortIsHeldByOneListenerAlone) {
  uint16_t port = 0;
  Held first(TcpSocket::listenOn("127.0.0.1", port));
  ASSERT_GE(first.fd, 0);
  uint16_t same = port;
  Held second(TcpSocket::listenOn("127.0.0.1", same));
  EXPECT_LT(second.fd, 0);
  uint16_t any = 0;
  EXPECT_LT(TcpSocket::listenOn("127.0.0.256", any), 0) << "no such address";
}

TEST(Net, AcceptWaitsItsTimeAndTakesAConnection) {
  uint16_t port = 0;
  Held listener(TcpSocket::listenOn("127.0.0.1", port));
  ASSERT_GE(listener.fd, 0);
  const auto before = Clock::now();
  EXPECT_LT(TcpSocket::acceptWithin(listener.fd, 100), 0) << "nobody connects";
  EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(80));
  EXPECT_LT(TcpSocket::acceptWithin(-1, 10), 0);
  Held client(TcpSocket::create(1000, 1000));
  ASSERT_EQ(TcpSocket::connectTo(client.fd, loopback(), port, nullptr, 30000), Result::Connected);
  Held server(TcpSocket::acceptWithin(listener.fd, 30000));
  EXPECT_GE(server.fd, 0);
}

TEST(Net, StampedReceiveTellsTimeOutClosedAndBytes) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(connectPair(p));
  TcpSocket::setReceiveTimeout(p.server.fd, 100);
  TcpSocket::setNoDelay(p.server.fd);
  TcpSocket::stampArrivals(p.server.fd);
  uint8_t buf[8];
  size_t got = 0;
  Clock::time_point at{};
  EXPECT_EQ(TcpSocket::receiveStamped(p.server.fd, buf, sizeof buf, got, &at), TcpSocket::Received::TimedOut);
  const auto sent = Clock::now();
  const uint8_t bytes[] = {7, 8};
  ASSERT_TRUE(TcpSocket::sendAll(p.client.fd, bytes, sizeof bytes));
  TcpSocket::Received r = TcpSocket::Received::TimedOut;
  for (int i = 0; i < 600 && r == TcpSocket::Received::TimedOut; ++i)
    r = TcpSocket::receiveStamped(p.server.fd, buf, sizeof buf, got, &at);
  ASSERT_EQ(r, TcpSocket::Received::Bytes);
  EXPECT_GE(got, 1u);
  EXPECT_EQ(buf[0], 7);
  // Stamped by the system (Linux) or at the read (Windows): never before the send, never later than now.
  EXPECT_GE(at + std::chrono::milliseconds(5), sent);
  EXPECT_LE(at, Clock::now());
  TcpSocket::shutdownBoth(p.client.fd);
  r = TcpSocket::Received::Bytes;
  for (int i = 0; i < 600 && r != TcpSocket::Received::Closed; ++i)
    r = TcpSocket::receiveStamped(p.server.fd, buf, sizeof buf, got, nullptr);
  EXPECT_EQ(r, TcpSocket::Received::Closed);
}
