/*
 * Runs one accept thread per device and one thread per connection, which reads a packet, hands it
 * to the device and writes the replies before reading the next. The handler's LinkAction shapes
 * that writing and can end the link or make the accept thread close its listening socket for a
 * while. The waits poll stopping_, so stop() can join the threads.
 */
#include "devsim/SimServer.h"

#include <algorithm>
#include <optional>

#include "link/PacketReader.h"
#include "platform/Socket.h"

namespace tarvo::sim {

struct SimServer::Listener {
  std::string address;
  uint16_t port = 0;
  std::shared_ptr<SimDevice> device;
  LinkShape shape;
  // -1 while connections are refused and after the accept loop has ended.
  std::atomic<int> fd{-1};
  // Steady-clock milliseconds, 0 when not refusing. Connection threads set it and the accept
  // thread clears it.
  std::atomic<long long> refuseUntilMs{0};
  std::thread thread;
};

namespace {

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using platform::TcpSocket;
using Clock = ShapedDirection::Clock;

}  // namespace

SimServer::SimServer() = default;
SimServer::~SimServer() { stop(); }

uint16_t SimServer::addDevice(const std::string& address, uint16_t port, std::shared_ptr<SimDevice> device,
                              LinkShape shape) {
  auto l = std::make_unique<Listener>();
  l->shape = shape;
  l->address = address;
  l->port = port;
  l->device = std::move(device);
  int fd = TcpSocket::listenOn(address, l->port);
  if (fd < 0) return 0;
  l->fd = fd;
  // Stays valid as the vector grows, because only the unique_ptr moves, not the Listener the
  // threads use.
  Listener* raw = l.get();
  uint16_t bound = l->port;
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.push_back(std::move(l));
  raw->thread = std::thread(&SimServer::acceptLoop, this, raw);
  return bound;
}

void SimServer::acceptLoop(Listener* l) {
  while (!stopping_) {
    long long until = l->refuseUntilMs.load();
    if (until) {
      // Refusing: the listening socket is closed, so connects fail as with a rebooting device.
      int old = l->fd.exchange(-1);
      TcpSocket::close(old);
      if (nowMs() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      uint16_t p = l->port;
      int fd = TcpSocket::listenOn(l->address, p);
      // The deadline is still set, so the next pass comes back here and tries again.
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      l->fd = fd;
      l->refuseUntilMs = 0;
    }
    // The 50 ms limit bounds how late this thread notices a refusal or a stop.
    int c = TcpSocket::acceptWithin(l->fd.load(), 50);
    if (c < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the lock because stop() raises the flag before locking: a new connection is
    // either in liveFds_ when stop() shuts those down, or closed here.
    if (stopping_) {
      TcpSocket::close(c);
      break;
    }
    liveFds_.push_back(c);
    ++open_;
    workers_.emplace_back(&SimServer::serve, this, l, c);
  }
  TcpSocket::close(l->fd.exchange(-1));
}

bool SimServer::waitUntil(Clock::time_point t) {
  for (Clock::time_point now = Clock::now(); now < t && !stopping_; now = Clock::now())
    std::this_thread::sleep_for(std::min<Clock::duration>(t - now, std::chrono::milliseconds(20)));
  return !stopping_;
}

// True when the link may go on; a stop, a failed send, a spent byte budget or a requested close
// gives false.
bool SimServer::writeReplies(int fd, const std::vector<Reply>& replies, const LinkAction& a, ShapedDirection* out) {
  if (a.silenceMs > 0 && !waitUntil(Clock::now() + std::chrono::milliseconds(a.silenceMs))) return false;
  // A shaped link: every byte of these replies was ready now and arrives when the link brings it.
  const Clock::time_point ready = Clock::now();
  auto send = [&](const uint8_t* p, size_t n, Clock::time_point handedAt) {
    if (!out) return TcpSocket::sendAll(fd, p, n);
    for (size_t step = out->step(); n;) {
      size_t k = std::min(n, step);
      if (!waitUntil(out->arrival(handedAt, k)) || !TcpSocket::sendAll(fd, p, k)) return false;
      p += k;
      n -= k;
    }
    return true;
  };
  // One budget for all replies, negative for no limit. With 40 and two replies of 28 bytes, the
  // first goes out whole, then 12 bytes of the second, and the link ends.
  long budget = a.closeAfterBytes;
  // Runs on across replies and is multiplied from one fixed start, so late wake-ups do not add up:
  // with a gap of 1000 us, byte 28 is due 28 ms after `ready`.
  long trickled = 0;
  for (const Reply& r : replies) {
    size_t n = r.bytes.size();
    if (budget >= 0) n = std::min(n, static_cast<size_t>(budget));
    if (a.trickleGapUs > 0) {
      for (size_t i = 0; i < n; ++i, ++trickled) {
        // The device lets one byte go every gap; on a shaped link each then arrives in its time.
        Clock::time_point handed = ready + trickled * std::chrono::microseconds(a.trickleGapUs);
        if ((!out && !waitUntil(handed)) || !send(&r.bytes[i], 1, handed)) return false;
      }
    } else if (!send(r.bytes.data(), n, ready)) {
      return false;
    }
    if (budget >= 0) {
      budget -= static_cast<long>(n);
      if (budget <= 0) return false;
    }
  }
  return !a.close;
}

void SimServer::serve(Listener* l, int fd) {
  TcpSocket::setReceiveTimeout(fd, 100);
  TcpSocket::setNoDelay(fd);  // replies go out at once, not after the peer's delayed acknowledgement
  std::optional<ShapedDirection> in, out;
  if (l->shape.on()) {
    in.emplace(l->shape);
    out.emplace(l->shape);
    // The kernel stamps each arrival, so bytes that waited in the socket while a reply went out
    // are not delayed a second time.
    TcpSocket::stampArrivals(fd);
  }
  PacketReader reader([this, fd, &in](uint8_t* buf, size_t want) -> long {
    for (;;) {
      size_t got = 0;
      Clock::time_point at;
      TcpSocket::Received r = TcpSocket::receiveStamped(fd, buf, want, got, in ? &at : nullptr);
      if (r == TcpSocket::Received::Bytes) {
        if (in && !waitUntil(in->arrival(at, got))) return -1;
        return static_cast<long>(got);
      }
      // A quiet peer is no end of stream; the 100 ms receive timeout only gives a chance to see
      // stopping_.
      if (r == TcpSocket::Received::TimedOut && !stopping_) continue;
      return -1;
    }
  });
  std::vector<Reply> replies;
  bool reset = false;
  while (!stopping_ && reader.next() == PacketReader::Result::Packet) {
    replies.clear();
    LinkAction a = l->device->handle(reader.header(), reader.payload(), replies);
    bool keep = writeReplies(fd, replies, a, out ? &*out : nullptr);
    // Counted from after the replies went out, so a slow link does not shorten the refusal.
    if (a.refuseMs > 0) l->refuseUntilMs = nowMs() + a.refuseMs;
    if (a.reset) {
      TcpSocket::resetOnClose(fd);
      reset = true;
      break;
    }
    if (!keep) break;
  }
  l->device->connectionClosed();
  std::lock_guard<std::mutex> lock(mutex_);
  // Delisted before the close and under the same lock, or dropConnections() could shut down a new
  // socket that got the same number.
  liveFds_.erase(std::remove(liveFds_.begin(), liveFds_.end(), fd), liveFds_.end());
  if (!reset) TcpSocket::shutdownBoth(fd);  // a shutdown would send FIN before the reset
  TcpSocket::close(fd);
  --open_;
}

void SimServer::dropConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only a shutdown: the thread in serve() wakes, leaves its loop and closes the descriptor
  // itself.
  for (int fd : liveFds_) TcpSocket::shutdownBoth(fd);
}

void SimServer::stop() {
  if (stopping_.exchange(true)) return;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : liveFds_) TcpSocket::shutdownBoth(fd);
  }
  // Accept threads go first, as they alone add to workers_.
  for (auto& l : listeners_)
    if (l->thread.joinable()) l->thread.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  // Joined without the lock, since serve() takes mutex_ on its way out.
  for (auto& w : workers)
    if (w.joinable()) w.join();
}

}  // namespace tarvo::sim
