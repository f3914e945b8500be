/*
 * Converts packet headers between their 32 wire bytes and the struct, and computes the checksums
 * over them. Both checksum rules rest on one signed byte sum and differ in whether the header is
 * included. Receivers decode and then verify; senders encode through one of two builders, which
 * differ in who fills in length and checksum.
 */
#include "link/PacketHeader.h"

namespace tarvo {

PacketHeader PacketHeader::decode(ByteView b) {
  PacketHeader h;
  h.magic = b.u32(0);
  h.code = b.u32(4);
  h.length = b.u32(8);
  h.channel = b.i16(12);
  h.block = b.i16(14);
  h.requestMark = b.u32(16);
  h.endMark = b.u32(20);
  h.checksum = b.u32(24);
  h.reserved = b.u32(28);
  return h;
}

// Writes all 32 bytes in the host's byte order; `out` must have room for them.
void PacketHeader::encodeInto(uint8_t* out) const {
  auto w32 = [&](size_t o, uint32_t v) { std::memcpy(out + o, &v, 4); };
  auto w16 = [&](size_t o, int16_t v) { std::memcpy(out + o, &v, 2); };
  w32(0, magic);
  w32(4, code);
  w32(8, length);
  w16(12, channel);
  w16(14, block);
  w32(16, requestMark);
  w32(20, endMark);
  w32(24, checksum);
  w32(28, reserved);
}

static int32_t signedSum(int32_t sum, const uint8_t* p, size_t n) {
  // Unsigned arithmetic gives the wrap-around of a 32-bit signed sum without UB.
  uint32_t s = static_cast<uint32_t>(sum);
  // The cast to int8_t makes bytes from 0x80 up count as negative: 0xFF adds -1, not 255.
  for (size_t i = 0; i < n; ++i) s += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[i])));
  return static_cast<int32_t>(s);
}

// Bytes 01 FF 80 sum to 1 - 1 - 128 = -128, so the result is 128. An empty payload gives 0.
uint32_t payloadChecksum(const uint8_t* payload, size_t length) {
  return 0u - static_cast<uint32_t>(signedSum(0, payload, length));
}

uint32_t wholePacketChecksum(const PacketHeader& header, ByteView payload) {
  uint8_t raw[HEADER_SIZE];
  PacketHeader h = header;
  h.checksum = 0;
  h.encodeInto(raw);
  int32_t sum = signedSum(0, raw, HEADER_SIZE);
  sum = signedSum(sum, payload.data, payload.size);
  return 0u - static_cast<uint32_t>(sum);
}

bool verifyReplyChecksum(const PacketHeader& header, ByteView payload) {
  return wholePacketChecksum(header, payload) == header.checksum;
}

// A packet shorter than a header fails before decoding. The header's length field is not compared
// with `size`.
int verifyPacketChecksum(const uint8_t* packet, size_t size) {
  if (size < HEADER_SIZE) return 0;
  PacketHeader h = PacketHeader::decode(ByteView(packet, HEADER_SIZE));
  return verifyReplyChecksum(h, ByteView(packet + HEADER_SIZE, size - HEADER_SIZE)) ? 1 : 0;
}

Bytes encodeRaw(const PacketHeader& header, ByteView payload) {
  Bytes out(HEADER_SIZE + payload.size);
  header.encodeInto(out.data());
  if (payload.size) std::memcpy(out.data() + HEADER_SIZE, payload.data, payload.size);
  return out;
}

// Overwrites the caller's length and checksum.
Bytes encodePacket(PacketHeader header, ByteView payload) {
  header.length = static_cast<uint32_t>(payload.size);
  header.checksum = payloadChecksum(payload.data, payload.size);
  return encodeRaw(header, payload);
}

}  // namespace tarvo
