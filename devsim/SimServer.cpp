#include "devsim/SimServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/PacketReader.h"

namespace tarvo::sim {

struct SimServer::Listener {
  std::string address;
  uint16_t port = 0;
  std::shared_ptr<SimDevice> device;
  LinkShape shape;
  std::atomic<int> fd{-1};
  std::atomic<long long> refuseUntilMs{0};
  std::thread thread;
};

namespace {

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int listenOn(const std::string& address, uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return fd;
}

using Clock = ShapedDirection::Clock;

// When the bytes of the last read were put in the socket, by the kernel's stamp (taken on the
// clock of day, so carried over to the steady clock); now when there is no stamp.
Clock::time_point receivedAt(msghdr& m) {
  Clock::time_point now = Clock::now();
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMP) continue;
    timeval stamp{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    auto ago = std::chrono::system_clock::now().time_since_epoch() -
               (std::chrono::seconds(stamp.tv_sec) + std::chrono::microseconds(stamp.tv_usec));
    if (ago.count() < 0) return now;
    return now - std::chrono::duration_cast<Clock::duration>(ago);
  }
  return now;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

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
  int fd = listenOn(address, l->port);
  if (fd < 0) return 0;
  l->fd = fd;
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
      if (old >= 0) ::close(old);
      if (nowMs() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      uint16_t p = l->port;
      int fd = listenOn(l->address, p);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      l->fd = fd;
      l->refuseUntilMs = 0;
    }
    pollfd pfd{l->fd.load(), POLLIN, 0};
    if (pfd.fd < 0 || ::poll(&pfd, 1, 50) <= 0) continue;
    int c = ::accept4(pfd.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      ::close(c);
      break;
    }
    liveFds_.push_back(c);
    ++open_;
    workers_.emplace_back(&SimServer::serve, this, l, c);
  }
  int fd = l->fd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

bool SimServer::waitUntil(Clock::time_point t) {
  for (Clock::time_point now = Clock::now(); now < t && !stopping_; now = Clock::now())
    std::this_thread::sleep_for(std::min<Clock::duration>(t - now, std::chrono::milliseconds(20)));
  return !stopping_;
}

bool SimServer::writeReplies(int fd, const std::vector<Reply>& replies, const LinkAction& a, ShapedDirection* out) {
  if (a.silenceMs > 0 && !waitUntil(Clock::now() + std::chrono::milliseconds(a.silenceMs))) return false;
  // A shaped link: every byte of these replies was ready now and arrives when the link brings it.
  const Clock::time_point ready = Clock::now();
  auto send = [&](const uint8_t* p, size_t n, Clock::time_point handedAt) {
    if (!out) return writeAll(fd, p, n);
    for (size_t step = out->step(); n;) {
      size_t k = std::min(n, step);
      if (!waitUntil(out->arrival(handedAt, k)) || !writeAll(fd, p, k)) return false;
      p += k;
      n -= k;
    }
    return true;
  };
  long budget = a.closeAfterBytes;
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
  timeval tv{0, 100000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int one = 1;  // replies go out at once, not after the peer's delayed acknowledgement
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::optional<ShapedDirection> in, out;
  if (l->shape.on()) {
    in.emplace(l->shape);
    out.emplace(l->shape);
    // The kernel stamps each arrival, so bytes that waited in the socket while a reply went out
    // are not delayed a second time.
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &one, sizeof one);
  }
  PacketReader reader([this, fd, &in](uint8_t* buf, size_t want) -> long {
    for (;;) {
      iovec io{buf, want};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = in ? control : nullptr;
      m.msg_controllen = in ? sizeof control : 0;
      ssize_t n = ::recvmsg(fd, &m, 0);
      if (n > 0) {
        if (in && !waitUntil(in->arrival(receivedAt(m), static_cast<size_t>(n)))) return -1;
        return n;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && !stopping_) continue;
      return -1;
    }
  });
  std::vector<Reply> replies;
  bool reset = false;
  while (!stopping_ && reader.next() == PacketReader::Result::Packet) {
    replies.clear();
    LinkAction a = l->device->handle(reader.header(), reader.payload(), replies);
    bool keep = writeReplies(fd, replies, a, out ? &*out : nullptr);
    if (a.refuseMs > 0) l->refuseUntilMs = nowMs() + a.refuseMs;
    if (a.reset) {
      linger hard{1, 0};  // close() now sends RST instead of FIN
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      reset = true;
      break;
    }
    if (!keep) break;
  }
  l->device->connectionClosed();
  std::lock_guard<std::mutex> lock(mutex_);
  liveFds_.erase(std::remove(liveFds_.begin(), liveFds_.end(), fd), liveFds_.end());
  if (!reset) ::shutdown(fd, SHUT_RDWR);  // a shutdown would send FIN before the reset
  ::close(fd);
  --open_;
}

void SimServer::dropConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
}

void SimServer::stop() {
  if (stopping_.exchange(true)) return;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& l : listeners_)
    if (l->thread.joinable()) l->thread.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers)
    if (w.joinable()) w.join();
}

}  // namespace tarvo::sim
