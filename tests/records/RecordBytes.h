#pragma once
// Counting records built byte by byte at the offsets of the record layout, so the
// tests do not depend on the encoder they check.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/Bytes.h"

namespace recordtest {

struct Rec {
  int32_t id = 1;
  int8_t type = 0;
  int8_t year = 13, month = 5, day = 7, hour = 9, minute = 5, second = 3;
  uint8_t validity = 'A';
  int32_t in = 7, out = 9;
  float lat = 959.5f, lon = 120.25f, speed = 32.5f;
  uint8_t latH = 'N', lonH = 'E';
};

inline int32_t halves(int high, int low) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | static_cast<uint32_t>(low & 0xFFFF));
}

inline void le32(tarvo::Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline tarvo::Bytes bytesOf(const Rec& r) {
  tarvo::Bytes b(36, 0xEE);  // the two reserved bytes hold junk: they must not be read
  le32(b, 0, static_cast<uint32_t>(r.id));
  b[4] = static_cast<uint8_t>(r.type);
  b[5] = static_cast<uint8_t>(r.year);
  b[6] = static_cast<uint8_t>(r.month);
  b[7] = static_cast<uint8_t>(r.day);
  b[8] = static_cast<uint8_t>(r.hour);
  b[9] = static_cast<uint8_t>(r.minute);
  b[10] = static_cast<uint8_t>(r.second);
  b[11] = r.validity;
  le32(b, 12, static_cast<uint32_t>(r.in));
  le32(b, 16, static_cast<uint32_t>(r.out));
  uint32_t f;
  std::memcpy(&f, &r.lat, 4);
  le32(b, 20, f);
  std::memcpy(&f, &r.lon, 4);
  le32(b, 24, f);
  std::memcpy(&f, &r.speed, 4);
  le32(b, 28, f);
  b[32] = r.latH;
  b[33] = r.lonH;
  return b;
}

inline tarvo::Bytes payloadOf(const std::vector<Rec>& recs) {
  tarvo::Bytes out;
  for (const Rec& r : recs) {
    tarvo::Bytes b = bytesOf(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

}  // namespace recordtest
