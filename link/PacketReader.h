#pragma once
// Reads one packet at a time from a byte source: the 32 header bytes, then `length` payload bytes.
// Small reads go through a read-ahead buffer, so one read usually brings a header with its whole
// payload (a picture block, a status reply) and often the next packets too.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "link/Bytes.h"
#include "link/PacketHeader.h"

namespace tarvo {

// Returns the number of bytes read (> 0), or <= 0 on error, time-out or close.
using ReadFn = std::function<long(uint8_t* buf, size_t want)>;
// A monotonic clock in milliseconds.
using ClockFn = std::function<int64_t()>;

// How slowly a packet that has begun may arrive: at least `bytesPerSecond` over each `windowMs` of
// its reading. Zero in either: no floor. Only the time spent waiting for this packet counts, never
// the time between packets.
struct PacketPace {
  int bytesPerSecond = 0;
  int windowMs = 0;
  bool on() const { return bytesPerSecond > 0 && windowMs > 0; }
};

class PacketReader {
 public:
  enum class Result { Packet, ReadFailed, BadMagic, TooLong, TooSlow };

  // Without a clock the steady clock is read.
  explicit PacketReader(ReadFn read, PacketPace pace = {}, ClockFn clock = {});

  Result next();
  // Told, on the reading thread, when a packet's header has come (have 0) and after each step of its
  // payload: how much of it has arrived.
  void onArriving(std::function<void(const PacketHeader&, size_t have)> fn) { arriving_ = std::move(fn); }
  const PacketHeader& header() const { return header_; }
  // Valid until the next call of next() or takePayload().
  ByteView payload() const { return ByteView(payload_.data(), std::min<size_t>(header_.length, payload_.size())); }
  // Hands the payload's buffer over (payload() is empty after it); the next packet gets a new one.
  Bytes takePayload() {
    Bytes out;
    out.swap(payload_);
    out.resize(std::min<size_t>(header_.length, out.size()));
    return out;
  }
  // Bytes the payload buffer holds now; it grows to what the traffic needs, never past the limit.
  size_t capacity() const { return payload_.capacity(); }
  // A buffer up to this size is kept from packet to packet; a larger one lives for one packet only.
  static constexpr size_t KEEP_PAYLOAD_CAPACITY = 64 * 1024;

 private:
  bool readExact(uint8_t* dst, size_t n);
  // After a read of `got` bytes: false once the packet has fallen below the pace.
  bool keepsPace(size_t got);
  // Room for a 16 KiB block with its header and the start of the next packet; a larger remainder
  // is read straight into its place.
  static constexpr size_t READ_AHEAD = 32 * 1024;
  ReadFn read_;
  PacketHeader header_;
  Bytes payload_;
  Bytes ahead_;
  size_t aheadAt_ = 0, aheadEnd_ = 0;
  PacketPace pace_;
  ClockFn clock_;
  std::function<void(const PacketHeader&, size_t)> arriving_;
  int64_t windowStart_ = -1;  // -1: the packet has not begun
  int64_t windowBytes_ = 0;   // arrived since windowStart_
  bool tooSlow_ = false;
};

}  // namespace tarvo
