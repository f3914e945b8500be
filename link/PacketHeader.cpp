/*
 * Converts the packet header to and from its 32 wire bytes and computes the two checksums. Both
 * rest on signedSum: the client rule covers the payload alone, the device rule the header as well.
 * encodePacket fills in length and checksum before it hands over to encodeRaw, which writes the
 * header as given.
 */
#include "link/PacketHeader.h"

#include "link/WireFields.h"

namespace tarvo {

namespace {

using namespace wire;
using H = PacketHeader;

constexpr auto kHeader = layout<H>(HEADER_SIZE, u32(0, &H::magic), u32(4, &H::code), u32(8, &H::length),
                                   i16(12, &H::channel), i16(14, &H::block), u32(16, &H::requestMark),
                                   u32(20, &H::endMark), u32(24, &H::checksum), u32(28, &H::reserved));

}  // namespace

PacketHeader PacketHeader::decode(ByteView b) { return kHeader.decode(b); }

void PacketHeader::encodeInto(uint8_t* out) const { kHeader.writeAt(out, 0, *this); }

static int32_t signedSum(int32_t sum, const uint8_t* p, size_t n) {
  // Unsigned arithmetic gives the wrap-around of a 32-bit signed sum without UB.
  uint32_t s = static_cast<uint32_t>(sum);
  // The cast to int8_t extends the sign: 0xFF counts as -1 and 0x80 as -128.
  for (size_t i = 0; i < n; ++i) s += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[i])));
  return static_cast<int32_t>(s);
}

// For the bytes 01 FF 80 the sum is 1 - 1 - 128 = -128, so the result is 128; an empty payload
// gives 0.
uint32_t payloadChecksum(const uint8_t* payload, size_t length) {
  return 0u - static_cast<uint32_t>(signedSum(0, payload, length));
}

uint32_t wholePacketChecksum(const PacketHeader& header, ByteView payload) {
  uint8_t raw[HEADER_SIZE];
  PacketHeader h = header;
  // The checksum field lies inside the summed header, so it counts as zero on both sides;
  // otherwise the result would depend on itself.
  h.checksum = 0;
  h.encodeInto(raw);
  int32_t sum = signedSum(0, raw, HEADER_SIZE);
  sum = signedSum(sum, payload.data, payload.size);
  return 0u - static_cast<uint32_t>(sum);
}

bool verifyReplyChecksum(const PacketHeader& header, ByteView payload) {
  return wholePacketChecksum(header, payload) == header.checksum;
}

int verifyPacketChecksum(const uint8_t* packet, size_t size) {
  if (size < HEADER_SIZE) return 0;
  PacketHeader h = PacketHeader::decode(ByteView(packet, HEADER_SIZE));
  // The payload is whatever follows the header in the buffer; header.length is summed but not
  // compared with size.
  return verifyReplyChecksum(h, ByteView(packet + HEADER_SIZE, size - HEADER_SIZE)) ? 1 : 0;
}

Bytes encodeRaw(const PacketHeader& header, ByteView payload) {
  Bytes out(HEADER_SIZE + payload.size);
  header.encodeInto(out.data());
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (payload.size) std::memcpy(out.data() + HEADER_SIZE, payload.data, payload.size);
  return out;
}

Bytes encodePacket(PacketHeader header, ByteView payload) {
  header.length = static_cast<uint32_t>(payload.size);
  header.checksum = payloadChecksum(payload.data, payload.size);
  return encodeRaw(header, payload);
}

}  // namespace tarvo
