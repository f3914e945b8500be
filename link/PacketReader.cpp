#include "link/PacketReader.h"

namespace tarvo {

bool PacketReader::readExact(uint8_t* dst, size_t n) {
  size_t have = 0;
  while (have < n) {
    long got = read_(dst + have, n - have);
    if (got <= 0) return false;
    have += static_cast<size_t>(got);
  }
  return true;
}

PacketReader::Result PacketReader::next() {
  uint8_t raw[HEADER_SIZE];
  if (!readExact(raw, HEADER_SIZE)) return Result::ReadFailed;
  header_ = PacketHeader::decode(ByteView(raw, HEADER_SIZE));
  if (header_.magic != PACKET_MAGIC) return Result::BadMagic;
  if (header_.length > MAX_REPLY_PAYLOAD) return Result::TooLong;
  if (payload_.size() < header_.length) payload_.resize(header_.length);
  if (header_.length && !readExact(payload_.data(), header_.length)) return Result::ReadFailed;
  return Result::Packet;
}

}  // namespace tarvo
