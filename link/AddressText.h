#pragma once
// IPv4 addresses as the texts the program reads and writes them in.
#include <cstdint>
#include <string>

namespace tarvo {

// "a.b.c.d" as four decimal numbers, each taken modulo 256; octets a text lacks read 0.
uint32_t parseAddressText(const std::string& text);
std::string addressText(uint32_t hostOrder);  // "%d.%d.%d.%d"

}  // namespace tarvo
