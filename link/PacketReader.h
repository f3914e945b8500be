#pragma once
// Reads one packet at a time from a byte source: the 32 header bytes, then `length` payload bytes.
// Small reads go through a read-ahead buffer, so one read usually brings a header with its whole
// payload (a picture block, a status reply) and often the next packets too.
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
  // Valid until the next call of next().
  ByteView payload() const { return ByteView(payload_.data(), header_.length); }
  // Bytes the payload buffer holds now; it grows to what the traffic needs, never past the limit.
  size_t capacity() const { return payload_.capacity(); }
  // A buffer up to this size is kept from packet to packet; a larger one lives for one packet only.
  static constexpr size_t KEEP_PAYLOAD_CAPACITY = 64 * 1024;

 private:
  bool readExact(uint8_t* dst, size_t n);
  // Room for a 16 KiB block with its header and the start of the next packet; a larger remainder
  // is read straight into its place.
  static constexpr size_t READ_AHEAD = 32 * 1024;
  ReadFn read_;
  PacketHeader header_;
  Bytes payload_;
  Bytes ahead_;
  size_t aheadAt_ = 0, aheadEnd_ = 0;
};

}  // namespace tarvo
