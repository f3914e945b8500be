// The packet reader over a byte stream cut into pieces the input chooses.
#include <cstdint>
#include <cstring>

#include "link/PacketReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte seeds the piece sizes: 1 to 64 bytes per read.
  uint32_t seed = data[0];
  const uint8_t* stream = data + 1;
  size_t left = size - 1;
  tarvo::PacketReader reader([&](uint8_t* buf, size_t want) -> long {
    if (left == 0) return 0;
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min({want, left, static_cast<size_t>(1 + (seed >> 16) % 64)});
    std::memcpy(buf, stream, n);
    stream += n;
    left -= n;
    return static_cast<long>(n);
  });
  while (reader.next() == tarvo::PacketReader::Result::Packet) {
    if (reader.payload().size != reader.header().length) __builtin_trap();
  }
  if (reader.capacity() > tarvo::MAX_REPLY_PAYLOAD) __builtin_trap();
  return 0;
}
