#include "platform/Socket.h"

#include <cstring>
#include <string_view>

namespace tarvo::platform {

// By the rules of glibc's inet_pton, written out so that Windows accepts exactly the same texts.
bool TcpSocket::parseIpv4(const std::string& text, uint32_t& out) {
  uint8_t parts[4] = {};
  int count = 0;                                   // numbers begun
  bool inNumber = false;                           // a digit of parts[count - 1] was the last character
  for (char c : std::string_view(text.c_str())) {  // up to a NUL, as the C string the system read
    if (c >= '0' && c <= '9') {
      if (!inNumber) {
        if (++count > 4) return false;
        inNumber = true;
      } else if (parts[count - 1] == 0) {
        return false;  // a leading zero
      }
      const unsigned next = parts[count - 1] * 10u + static_cast<unsigned>(c - '0');
      if (next > 255) return false;
      parts[count - 1] = static_cast<uint8_t>(next);
    } else if (c == '.' && inNumber && count < 4) {
      inNumber = false;
    } else {
      return false;
    }
  }
  if (count < 4) return false;
  std::memcpy(&out, parts, sizeof out);  // the first number first: network order
  return true;
}

}  // namespace tarvo::platform
