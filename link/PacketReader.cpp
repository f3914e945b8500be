#include "link/PacketReader.h"

#include <algorithm>
#include <cstring>

namespace tarvo {

bool PacketReader::readExact(uint8_t* dst, size_t n) {
  size_t have = std::min(n, aheadEnd_ - aheadAt_);
  if (have) std::memcpy(dst, ahead_.data() + aheadAt_, have);
  aheadAt_ += have;
  while (have < n) {
    const size_t want = n - have;
    if (want >= READ_AHEAD) {
      long got = read_(dst + have, want);
      if (got <= 0) return false;
      have += static_cast<size_t>(got);
      continue;
    }
    if (ahead_.size() < READ_AHEAD) ahead_.resize(READ_AHEAD);
    long got = read_(ahead_.data(), READ_AHEAD);
    if (got <= 0) return false;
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
  uint8_t raw[HEADER_SIZE];
  if (!readExact(raw, HEADER_SIZE)) return Result::ReadFailed;
  header_ = PacketHeader::decode(ByteView(raw, HEADER_SIZE));
  if (header_.magic != PACKET_MAGIC) return Result::BadMagic;
  if (header_.length > MAX_REPLY_PAYLOAD) return Result::TooLong;
  // The buffer grows as the payload arrives, so a length announced but never sent costs little, and
  // never past the announced length. Once a mebibyte has come, the rest of a large payload is taken at
  // once at the announced size: a download is not copied again and again into ever larger buffers.
  constexpr size_t kStep = 64 * 1024, kWholeAfter = 1024 * 1024;
  const size_t length = header_.length;
  size_t have = 0;
  while (have < length) {
    size_t upTo = std::min(length, have + kStep);
    if (payload_.capacity() < upTo)
      payload_.reserve(upTo > kWholeAfter ? length : std::min(length, std::max(upTo, 2 * payload_.capacity())));
    if (payload_.size() < upTo) payload_.resize(upTo);
    if (!readExact(payload_.data() + have, upTo - have)) return Result::ReadFailed;
    have = upTo;
  }
  return Result::Packet;
}

}  // namespace tarvo
