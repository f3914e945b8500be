#include "link/AddressText.h"

#include "app/Texts.h"

namespace tarvo {

uint32_t parseAddressText(const std::string& text) {
  // As a "%d.%d.%d.%d" scan: each number may carry spaces and a sign; the scan stops at the first miss.
  uint32_t octets[4] = {0, 0, 0, 0};
  size_t i = 0, n = text.size();
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (i >= n || text[i] != '.') break;
      ++i;
    }
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t start = i;
    uint32_t value = 0;  // modulo 2^32, so its low 8 bits are the value modulo 256
    while (i < n && text[i] >= '0' && text[i] <= '9') value = value * 10 + static_cast<uint32_t>(text[i++] - '0');
    if (i == start) break;
    octets[k] = (negative ? 0u - value : value) & 0xFF;
  }
  return octets[0] << 24 | octets[1] << 16 | octets[2] << 8 | octets[3];
}

std::string addressText(uint32_t a) {
  return format("%d.%d.%d.%d", static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 0xFF),
                static_cast<int>((a >> 8) & 0xFF), static_cast<int>(a & 0xFF));
}

}  // namespace tarvo
