/*
 * Carries out the TCP calls on Linux descriptors, with an eventfd to wake a pending connect. A
 * client socket comes from create, goes through connectTo, which polls it together with the
 * WakeSignal, and then serves sendAll and receive. On the serving side, acceptWithin polls the
 * socket that listenOn made, and receiveStamped can date a read by the kernel's stamp once
 * stampArrivals was called. Nothing is remembered here about a TCP descriptor, so the caller owns
 * it and has to close it.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::platform {

WakeSignal::WakeSignal() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
  if (handle_ >= 0) ::close(handle_);
}

void WakeSignal::signal() {
  uint64_t one = 1;
  // Adds 1 to the eventfd's counter, which stays readable while it is above 0, so a signal sent
  // before the connect starts still counts. A write that would overflow the counter fails, but
  // then it is readable anyway.
  if (handle_ >= 0) (void)!::write(handle_, &one, sizeof one);
}

void WakeSignal::clear() {
  uint64_t count;
  // One read takes the whole count, so three signals are cleared at once; the next read fails
  // because the descriptor is non-blocking, and that ends the loop.
  while (handle_ >= 0 && ::read(handle_, &count, sizeof count) > 0) {}
}

int TcpSocket::create(int sendTimeoutMs, int receiveTimeoutMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. A time-out of 0 means
  // waiting without limit.
  timeval snd{sendTimeoutMs / 1000, (sendTimeoutMs % 1000) * 1000};
  timeval rcv{receiveTimeoutMs / 1000, (receiveTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rcv, sizeof rcv);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

namespace {

TcpSocket::ConnectResult resultOf(int error) {
  using R = TcpSocket::ConnectResult;
  switch (error) {
    case 0:
      return R::Connected;
    case ECONNREFUSED:
      return R::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
      return R::Unreachable;
    case ETIMEDOUT:
      return R::TimedOut;
    default:
      return R::Failed;
  }
}

}  // namespace

TcpSocket::ConnectResult TcpSocket::connectTo(int fd, uint32_t addressNetOrder, uint16_t port, const WakeSignal* wake,
                                              int timeoutMs) {
  const int wakeFd = wake ? wake->handle() : -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = addressNetOrder;
  // Non-blocking, so a release can end the wait at once instead of after the system's connect time-out.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return ConnectResult::Failed;
  int error = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) error = errno;
  // A connect interrupted by a signal goes on in the background, so it is waited for like one in
  // progress and not called again.
  if (error == EINPROGRESS || error == EINTR) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    // The end is fixed once, so a poll restarted after a signal waits only for the time left: 300
    // ms into a limit of 1000, it gets about 700.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      // Without a wake descriptor only the first entry is polled, and p[1].revents keeps its 0 for
      // the test below.
      int n = ::poll(p, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(left.count(), 0)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ConnectResult::Failed;
      if (n == 0) return ConnectResult::TimedOut;
      break;
    }
    // Tested before the socket's own result, so the wake wins when both are ready.
    if (p[1].revents) return ConnectResult::Interrupted;
    socklen_t len = sizeof error;
    // Writable only says that the attempt is over; SO_ERROR tells how it ended.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
    // A socket shut down before its connect reports "writable" with no error but never connected.
    sockaddr_in peer{};
    socklen_t peerLen = sizeof peer;
    if (error == 0 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) < 0) error = errno;
  }
  if (error == 0 && ::fcntl(fd, F_SETFL, flags) < 0) error = errno;
  return resultOf(error);
}

bool TcpSocket::sendAll(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it SIGPIPE would by default
    // end the program.
    ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Part of the data may have gone out by now, and the caller is not told how much.
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

long TcpSocket::receive(int fd, uint8_t* buf, size_t want) {
  for (;;) {
    ssize_t n = ::recv(fd, buf, want, 0);
    if (n < 0 && errno == EINTR) continue;
    // An expired receive time-out arrives as an error too, so it gives -1 like the others, while 0
    // keeps its meaning of a closed peer.
    return static_cast<long>(n < 0 ? -1 : n);
  }
}

void TcpSocket::shutdownBoth(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TcpSocket::close(int fd) {
  if (fd >= 0) ::close(fd);
}

int TcpSocket::listenOn(const std::string& address, uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Lets a restarted server bind its port while old connections on it are still in TIME_WAIT.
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
  // Read back because bind picks the number when `port` was 0; any other port comes back as it
  // was.
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return fd;
}

int TcpSocket::acceptWithin(int listenFd, int timeoutMs) {
  pollfd pfd{listenFd, POLLIN, 0};
  // poll skips a negative descriptor and would sleep out the whole time-out, so that case is
  // tested first.
  if (listenFd < 0 || ::poll(&pfd, 1, timeoutMs) <= 0) return -1;
  // The accepted socket does not inherit close-on-exec from the listening one, so it is asked for
  // again.
  return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

void TcpSocket::setReceiveTimeout(int fd, int timeoutMs) {
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void TcpSocket::setNoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void TcpSocket::stampArrivals(int fd) {
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &one, sizeof one);
}

namespace {

using Clock = std::chrono::steady_clock;

// When the bytes of the last read were put in the socket, by the kernel's stamp (taken on the
// clock of day, so carried over to the steady clock); now when there is no stamp.
Clock::time_point receivedAt(msghdr& m) {
  Clock::time_point now = Clock::now();
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMP) continue;
    timeval stamp{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    // The stamp's age is taken on the clock of day and subtracted from the steady clock: a stamp 3
    // ms old, read at steady time 1000 ms, gives 997 ms.
    auto ago = std::chrono::system_clock::now().time_since_epoch() -
               (std::chrono::seconds(stamp.tv_sec) + std::chrono::microseconds(stamp.tv_usec));
    // The clock of day was set back since the arrival, so the age means nothing.
    if (ago.count() < 0) return now;
    return now - std::chrono::duration_cast<Clock::duration>(ago);
  }
  return now;
}

}  // namespace

TcpSocket::Received TcpSocket::receiveStamped(int fd, uint8_t* buf, size_t want, size_t& got, Clock::time_point* at) {
  for (;;) {
    iovec io{buf, want};
    // Room for one timeval message, aligned so that the CMSG macros can read headers in it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
    // Built anew for each try, since recvmsg writes the length it used into msg_controllen.
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = at ? control : nullptr;
    m.msg_controllen = at ? sizeof control : 0;
    ssize_t n = ::recvmsg(fd, &m, 0);
    if (n > 0) {
      got = static_cast<size_t>(n);
      if (at) *at = receivedAt(m);
      return Received::Bytes;
    }
    if (n == 0) return Received::Closed;
    if (errno == EINTR) continue;
    // With a receive time-out set, EAGAIN is how its expiry is reported; `got` and `at` stay
    // untouched.
    return errno == EAGAIN || errno == EWOULDBLOCK ? Received::TimedOut : Received::Failed;
  }
}

// Data still waiting to be sent is dropped with the reset.
void TcpSocket::resetOnClose(int fd) {
  linger hard{1, 0};  // close() now sends RST instead of FIN
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

}  // namespace tarvo::platform
