#pragma once
// Reads one packet at a time from a byte source: exactly the 32 header bytes,
// then exactly `length` payload bytes, never a byte of the next packet.
#include <cstdint>
#include <functional>

#include "link/Bytes.h"
#include "link/PacketHeader.h"

namespace tarvo {

// Returns the number of bytes read (> 0), or <= 0 on error, time-out or close.
using ReadFn = std::function<long(uint8_t* buf, size_t want)>;

class PacketReader {
 public:
  enum class Result { Packet, ReadFailed, BadMagic, TooLong };

  explicit PacketReader(ReadFn read) : read_(std::move(read)) {}

  Result next();
  const PacketHeader& header() const { return header_; }
  ByteView payload() const { return ByteView(payload_.data(), header_.length); }
  // Bytes the payload buffer holds now; it grows to what the traffic needs, never past the limit.
  size_t capacity() const { return payload_.capacity(); }

 private:
  bool readExact(uint8_t* dst, size_t n);
  ReadFn read_;
  PacketHeader header_;
  Bytes payload_;
};

}  // namespace tarvo
