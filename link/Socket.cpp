/*
 * Opens, connects, reads, writes and closes IPv4 TCP sockets for the links. The time-outs set in
 * create() bound later sends and receives, because connectTo makes the descriptor non-blocking
 * only for the connect and restores its flags on success. Waits, sends and receives broken by a
 * signal are taken up again. Descriptors are plain numbers that the caller must close.
 */
#include "link/Socket.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo {

int TcpSocket::create(int sendTimeoutMs, int receiveTimeoutMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The remainder goes into microseconds, which must stay below a million: 1500 ms becomes 1 s and
  // 500000 us.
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

TcpSocket::ConnectResult TcpSocket::connectTo(int fd, uint32_t addressNetOrder, uint16_t port, int wakeFd,
                                              int timeoutMs) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = addressNetOrder;
  // Non-blocking, so a release can end the wait at once instead of after the system's connect time-out.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return ConnectResult::Failed;
  int error = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) error = errno;
  if (error == EINPROGRESS || error == EINTR) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    // A fixed deadline, so signals that restart the poll cannot lengthen the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      // Clamped at 0 because poll takes a negative time-out as endless. Without a wakeFd only the
      // first entry is polled, and p[1].revents stays 0 for the check below.
      int n = ::poll(p, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(left.count(), 0)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ConnectResult::Failed;
      if (n == 0) return ConnectResult::TimedOut;
      break;
    }
    // Checked before the connect's own outcome, so a wake-up wins even when both came together.
    if (p[1].revents) return ConnectResult::Interrupted;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
    // A socket shut down before its connect reports "writable" with no error but never connected.
    sockaddr_in peer{};
    socklen_t peerLen = sizeof peer;
    if (error == 0 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) < 0) error = errno;
  }
  // Reached with the flags unrestored when the connect failed, so such a descriptor stays
  // non-blocking.
  if (error == 0 && ::fcntl(fd, F_SETFL, flags) < 0) error = errno;
  return resultOf(error);
}

// False can come after part of the data went out, so the peer may hold a cut-off packet.
// MSG_NOSIGNAL turns a closed connection into an error instead of a process-ending SIGPIPE.
bool TcpSocket::sendAll(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// May return fewer bytes than wanted; 0 means the peer closed its side, and -1 covers errors and
// the receive time-out alike.
long TcpSocket::receive(int fd, uint8_t* buf, size_t want) {
  for (;;) {
    ssize_t n = ::recv(fd, buf, want, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n < 0 ? -1 : n);
  }
}

void TcpSocket::shutdownBoth(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TcpSocket::close(int fd) {
  if (fd >= 0) ::close(fd);
}

// Gives the address in network order, as connectTo takes it; `out` is untouched when the text does
// not parse.
bool TcpSocket::parseIpv4(const std::string& text, uint32_t& out) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = a.s_addr;
  return true;
}

}  // namespace tarvo
