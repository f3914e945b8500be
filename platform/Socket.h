#pragma once
// IPv4 TCP sockets, the same calls on Linux and Windows. A socket is held as an int: a descriptor
// on Linux, a SOCKET on Windows (whose handle values fit in 32 bits); -1 is none.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::platform {

// Stays signalled from signal() until clear(); a connect in progress watches it. An eventfd on
// Linux; on Windows a loopback datagram socket that sends itself a byte, so select sees it.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  void signal();
  void clear();
  int handle() const { return handle_; }  // -1 when the system gave none: connects then wait unwoken

 private:
  int handle_ = -1;
};

// A blocking IPv4 TCP socket with send and receive time-outs, and a connect that can be woken.
class TcpSocket {
 public:
  // Returns the socket or -1.
  static int create(int sendTimeoutMs, int receiveTimeoutMs);
  enum class ConnectResult { Connected, Refused, Unreachable, TimedOut, Interrupted, Failed };
  // Connects within timeoutMs, and no longer than until `wake` is signalled (then Interrupted).
  // The socket is blocking again afterwards.
  static ConnectResult connectTo(int fd, uint32_t addressNetOrder, uint16_t port, const WakeSignal* wake,
                                 int timeoutMs);
  // Writes every byte (repeating short writes). False on error or time-out; never a signal.
  static bool sendAll(int fd, const uint8_t* data, size_t size);
  // One read: >0 bytes, 0 closed, <0 error or time-out.
  static long receive(int fd, uint8_t* buf, size_t want);
  // Wakes any thread blocked on the socket without freeing the number.
  static void shutdownBoth(int fd);
  static void close(int fd);
  // Dotted decimal (four numbers 0-255, no leading zeros, nothing else) to a network-order
  // address; false when it is not one.
  static bool parseIpv4(const std::string& text, uint32_t& addressNetOrder);

  // The serving side (the simulator).
  // Listens on address:port for this process alone (port 0: one the system picks, written
  // back); -1 when it cannot.
  static int listenOn(const std::string& address, uint16_t& port);
  // Waits up to timeoutMs for a connection to come in; the accepted socket, or -1.
  static int acceptWithin(int listenFd, int timeoutMs);
  static void setReceiveTimeout(int fd, int timeoutMs);
  // Segments go out at once, not after the peer's delayed acknowledgement.
  static void setNoDelay(int fd);
  // The system stamps each arrival where it can (Linux), for receiveStamped.
  static void stampArrivals(int fd);
  enum class Received { Bytes, Closed, TimedOut, Failed };
  // One read. With `at`, also when its bytes were put in the socket, by the system's stamp when
  // there is one, else now.
  static Received receiveStamped(int fd, uint8_t* buf, size_t want, size_t& got,
                                 std::chrono::steady_clock::time_point* at);
  // The next close sends a reset instead of the orderly end.
  static void resetOnClose(int fd);
};

}  // namespace tarvo::platform
