#include "platform/Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>

namespace tarvo::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once, by the first socket, and left to the end of the process.
bool winsockStarted() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET sock(int fd) { return static_cast<SOCKET>(fd); }  // -1 becomes INVALID_SOCKET

// A handle value above INT_MAX cannot be held: closed and reported as no socket.
int held(SOCKET s) {
  if (s == INVALID_SOCKET) return -1;
  if (s > static_cast<SOCKET>(INT_MAX)) {
    ::closesocket(s);
    return -1;
  }
  return static_cast<int>(s);
}

SOCKET newSocket(int type, int protocol) {
  if (!winsockStarted()) return INVALID_SOCKET;
  return ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

void setTimeout(SOCKET s, int option, int ms) {
  DWORD value = static_cast<DWORD>(std::max(ms, 0));
  ::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value);
}

bool setBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

sockaddr_in ipv4(uint32_t addressNetOrder, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = addressNetOrder;
  return sa;
}

TcpSocket::ConnectResult resultOf(int error) {
  using R = TcpSocket::ConnectResult;
  switch (error) {
    case 0:
      return R::Connected;
    case WSAECONNREFUSED:
      return R::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
      return R::Unreachable;
    case WSAETIMEDOUT:
      return R::TimedOut;
    default:
      return R::Failed;
  }
}

}  // namespace

WakeSignal::WakeSignal() {
  // A datagram socket on loopback that is sent to itself: readable while a byte waits in it.
  SOCKET s = newSocket(SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return;
  sockaddr_in sa = ipv4(htonl(INADDR_LOOPBACK), 0);
  int len = sizeof sa;
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || !setBlocking(s, false)) {
    ::closesocket(s);
    return;
  }
  handle_ = held(s);
}

WakeSignal::~WakeSignal() {
  if (handle_ >= 0) ::closesocket(sock(handle_));
}

void WakeSignal::signal() {
  char one = 1;
  if (handle_ >= 0) ::send(sock(handle_), &one, 1, 0);  // a full queue is signalled already
}

void WakeSignal::clear() {
  char bytes[64];
  while (handle_ >= 0 && ::recv(sock(handle_), bytes, sizeof bytes, 0) > 0) {}
}

int TcpSocket::create(int sendTimeoutMs, int receiveTimeoutMs) {
  const int fd = held(newSocket(SOCK_STREAM, IPPROTO_TCP));
  if (fd < 0) return -1;
  setTimeout(sock(fd), SO_SNDTIMEO, sendTimeoutMs);
  setTimeout(sock(fd), SO_RCVTIMEO, receiveTimeoutMs);
  setNoDelay(fd);
  return fd;
}

TcpSocket::ConnectResult TcpSocket::connectTo(int fd, uint32_t addressNetOrder, uint16_t port, const WakeSignal* wake,
                                              int timeoutMs) {
  const SOCKET s = sock(fd);
  const int wakeFd = wake ? wake->handle() : -1;
  // Windows answers a reset to its SYN by sending the SYN again, twice, and reports the refusal
  // only after about two seconds, past a slot's connect time-out; without those repeats a refused
  // connect is told at once, as on Linux, and a lost SYN is retried by the slot's next attempt.
  // Not every Windows knows the setting: then it stays as it was.
  TCP_INITIAL_RTO_PARAMETERS rto{TCP_INITIAL_RTO_DEFAULT_RTT, TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS};
  DWORD ignored = 0;
  ::WSAIoctl(s, SIO_TCP_INITIAL_RTO, &rto, sizeof rto, nullptr, 0, &ignored, nullptr, nullptr);
  // Non-blocking, so a release can end the wait at once instead of after the system's connect time-out.
  if (!setBlocking(s, false)) return ConnectResult::Failed;
  sockaddr_in sa = ipv4(addressNetOrder, port);
  int error = 0;
  if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) error = ::WSAGetLastError();
  if (error == WSAEWOULDBLOCK) {
    // select, not WSAPoll: WSAPoll misses a refused connect on older Windows; a failed connect
    // shows in the except set.
    fd_set writable, failed, woken;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_ZERO(&woken);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    if (wakeFd >= 0) FD_SET(sock(wakeFd), &woken);
    const long ms = std::max(timeoutMs, 0);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    int n = ::select(0, &woken, &writable, &failed, &wait);
    if (n == SOCKET_ERROR) return ConnectResult::Failed;
    if (n == 0) return ConnectResult::TimedOut;
    if (wakeFd >= 0 && FD_ISSET(sock(wakeFd), &woken)) return ConnectResult::Interrupted;
    int len = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0) error = ::WSAGetLastError();
    if (error == 0 && FD_ISSET(s, &failed)) error = -1;  // failed, with no error kept to tell why
    // A socket shut down before its connect may report "writable" but never connected.
    sockaddr_in peer{};
    int peerLen = sizeof peer;
    if (error == 0 && ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) error = ::WSAGetLastError();
  }
  if (error == 0 && !setBlocking(s, true)) error = ::WSAGetLastError();
  return resultOf(error);
}

bool TcpSocket::sendAll(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    // Windows raises no signal for a closed peer: the send fails.
    const int chunk = static_cast<int>(std::min<size_t>(size - sent, INT_MAX));
    int n = ::send(sock(fd), reinterpret_cast<const char*>(data + sent), chunk, 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

long TcpSocket::receive(int fd, uint8_t* buf, size_t want) {
  const int chunk = static_cast<int>(std::min<size_t>(want, INT_MAX));
  int n = ::recv(sock(fd), reinterpret_cast<char*>(buf), chunk, 0);
  return n < 0 ? -1 : n;
}

void TcpSocket::shutdownBoth(int fd) {
  if (fd < 0) return;
  ::shutdown(sock(fd), SD_BOTH);
  // Windows does not promise that the shutdown ends a receive blocked in another thread;
  // cancelling the socket's pending I/O does.
  ::CancelIoEx(reinterpret_cast<HANDLE>(sock(fd)), nullptr);
}

void TcpSocket::close(int fd) {
  if (fd >= 0) ::closesocket(sock(fd));
}

int TcpSocket::listenOn(const std::string& address, uint16_t& port) {
  SOCKET s = newSocket(SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return -1;
  // Windows' SO_REUSEADDR would let another program take the port too: this one is ours alone.
  BOOL one = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  uint32_t addressNetOrder = 0;
  sockaddr_in sa{};
  if (parseIpv4(address, addressNetOrder)) sa = ipv4(addressNetOrder, port);
  if (sa.sin_family != AF_INET || ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s, 16) != 0) {
    ::closesocket(s);
    return -1;
  }
  int len = sizeof sa;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return held(s);
}

int TcpSocket::acceptWithin(int listenFd, int timeoutMs) {
  if (listenFd < 0) return -1;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(sock(listenFd), &readable);
  timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) return -1;
  SOCKET c = ::accept(sock(listenFd), nullptr, nullptr);
  if (c != INVALID_SOCKET) ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
  return held(c);
}

void TcpSocket::setReceiveTimeout(int fd, int timeoutMs) { setTimeout(sock(fd), SO_RCVTIMEO, timeoutMs); }

void TcpSocket::setNoDelay(int fd) {
  BOOL one = TRUE;
  ::setsockopt(sock(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void TcpSocket::stampArrivals(int) {}  // Windows stamps datagrams only: arrivals count from the read

TcpSocket::Received TcpSocket::receiveStamped(int fd, uint8_t* buf, size_t want, size_t& got, Clock::time_point* at) {
  long n = receive(fd, buf, want);
  if (n > 0) {
    got = static_cast<size_t>(n);
    if (at) *at = Clock::now();
    return Received::Bytes;
  }
  if (n == 0) return Received::Closed;
  return ::WSAGetLastError() == WSAETIMEDOUT ? Received::TimedOut : Received::Failed;
}

void TcpSocket::resetOnClose(int fd) {
  linger hard{1, 0};  // closesocket now sends RST instead of FIN
  ::setsockopt(sock(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

}  // namespace tarvo::platform
