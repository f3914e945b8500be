#include "link/PacketReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tarvo {

PacketReader::PacketReader(ReadFn read, PacketPace pace, ClockFn clock)
    : read_(std::move(read)), pace_(pace), clock_(std::move(clock)) {
  if (!clock_)
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

bool PacketReader::keepsPace(size_t got) {
  if (!pace_.on()) return true;
  const int64_t now = clock_();
  if (windowStart_ < 0) {  // the packet begins with this read
    windowStart_ = now;
    windowBytes_ = 0;
    return true;
  }
  windowBytes_ += static_cast<int64_t>(got);
  const int64_t elapsed = now - windowStart_;
  if (elapsed < pace_.windowMs) return true;
  if (windowBytes_ * 1000 < static_cast<int64_t>(pace_.bytesPerSecond) * elapsed) {
    tooSlow_ = true;
    return false;
  }
  windowStart_ = now;
  windowBytes_ = 0;
  return true;
}

bool PacketReader::readExact(uint8_t* dst, size_t n) {
  size_t have = std::min(n, aheadEnd_ - aheadAt_);
  if (have) std::memcpy(dst, ahead_.data() + aheadAt_, have);
  aheadAt_ += have;
  while (have < n) {
    const size_t want = n - have;
    if (want >= READ_AHEAD) {
      long got = read_(dst + have, want);
      if (got <= 0 || !keepsPace(static_cast<size_t>(got))) return false;
      have += static_cast<size_t>(got);
      continue;
    }
    if (ahead_.size() < READ_AHEAD) ahead_.resize(READ_AHEAD);
    long got = read_(ahead_.data(), READ_AHEAD);
    if (got <= 0 || !keepsPace(static_cast<size_t>(got))) return false;
    const size_t take = std::min(want, static_cast<size_t>(got));
    std::memcpy(dst + have, ahead_.data(), take);
    have += take;
    aheadAt_ = take;
    aheadEnd_ = static_cast<size_t>(got);
  }
  return true;
}

PacketReader::Result PacketReader::next() {
  // The previous packet has been handled: a buffer grown for a large one goes back to the system.
  if (payload_.capacity() > KEEP_PAYLOAD_CAPACITY) Bytes().swap(payload_);
  // A packet whose first bytes already came with the last one begins now; any other with its first read.
  windowStart_ = pace_.on() && aheadAt_ < aheadEnd_ ? clock_() : -1;
  windowBytes_ = 0;
  tooSlow_ = false;
  uint8_t raw[HEADER_SIZE];
  if (!readExact(raw, HEADER_SIZE)) return tooSlow_ ? Result::TooSlow : Result::ReadFailed;
  header_ = PacketHeader::decode(ByteView(raw, HEADER_SIZE));
  if (header_.magic != PACKET_MAGIC) return Result::BadMagic;
  if (header_.length > MAX_REPLY_PAYLOAD) return Result::TooLong;
  // The buffer grows as the payload arrives, so a length announced but never sent costs little, and
  // never past the announced length. Once a mebibyte has come, the rest of a large payload is taken at
  // once at the announced size: a download is not copied again and again into ever larger buffers.
  constexpr size_t kStep = 64 * 1024, kWholeAfter = 1024 * 1024;
  const size_t length = header_.length;
  size_t have = 0;
  if (arriving_) arriving_(header_, 0);
  while (have < length) {
    size_t upTo = std::min(length, have + kStep);
    if (payload_.capacity() < upTo)
      payload_.reserve(upTo > kWholeAfter ? length : std::min(length, std::max(upTo, 2 * payload_.capacity())));
    if (payload_.size() < upTo) payload_.resize(upTo);
    if (!readExact(payload_.data() + have, upTo - have)) return tooSlow_ ? Result::TooSlow : Result::ReadFailed;
    have = upTo;
    if (arriving_) arriving_(header_, have);
  }
  return Result::Packet;
}

}  // namespace tarvo
