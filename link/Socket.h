#pragma once
// A blocking IPv4 TCP socket with send and receive time-outs, and a connect that can be woken.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo {

class TcpSocket {
 public:
  // Returns the descriptor or -1.
  static int create(int sendTimeoutMs, int receiveTimeoutMs);
  enum class ConnectResult { Connected, Refused, Unreachable, TimedOut, Interrupted, Failed };
  // Connects within timeoutMs, and no longer than until `wakeFd` becomes readable (then
  // Interrupted). The socket is blocking again afterwards.
  static ConnectResult connectTo(int fd, uint32_t addressNetOrder, uint16_t port, int wakeFd, int timeoutMs);
  // Writes every byte (repeating short writes). False on error or time-out.
  static bool sendAll(int fd, const uint8_t* data, size_t size);
  // One read: >0 bytes, 0 closed, <0 error or time-out.
  static long receive(int fd, uint8_t* buf, size_t want);
  // Wakes any thread blocked on the descriptor without freeing the number.
  static void shutdownBoth(int fd);
  static void close(int fd);
  // Dotted decimal to a network-order address; false when it is not one.
  static bool parseIpv4(const std::string& text, uint32_t& addressNetOrder);
};

}  // namespace tarvo
