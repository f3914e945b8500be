#include "link/DeviceRecords.h"

#include <cmath>

namespace tarvo {

DeviceClock DeviceClock::decode(ByteView b) {
  DeviceClock c;
  c.year = b.i32(0);
  c.month = b.i32(4);
  c.day = b.i32(8);
  c.dayOfWeek = b.i32(12);
  c.hour = b.i32(16);
  c.minute = b.i32(20);
  c.second = b.i32(24);
  return c;
}

DeviceClock DeviceClock::fromLocalTime(const std::tm& t) {
  return DeviceClock{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday + 1, t.tm_hour, t.tm_min, t.tm_sec};
}

Bytes DeviceClock::encode() const {
  Bytes out(SIZE);
  const int32_t v[7] = {year, month, day, dayOfWeek, hour, minute, second};
  for (int i = 0; i < 7; ++i) put<int32_t>(out, 4 * i, v[i]);
  return out;
}

DoorStatus DoorStatus::decode(ByteView b) {
  DoorStatus d;
  for (int i = 0; i < 4; ++i) {
    d.getOn[i] = b.u16(4 + 2 * i);
    d.getOff[i] = b.u16(12 + 2 * i);
  }
  d.doorBits = b.u8(28);
  return d;
}

Bytes DoorStatus::encode() const {
  Bytes out(32);
  for (int i = 0; i < 4; ++i) {
    put<uint16_t>(out, 4 + 2 * i, getOn[i]);
    put<uint16_t>(out, 12 + 2 * i, getOff[i]);
  }
  out[28] = doorBits;
  return out;
}

GpsFix GpsFix::decode(ByteView b) {
  GpsFix g;
  g.latHemisphere = static_cast<char>(b.u8(1));
  g.lngHemisphere = static_cast<char>(b.u8(2));
  g.latitude = b.f64(8);
  g.longitude = b.f64(16);
  g.speed = b.f64(24);
  return g;
}

Bytes GpsFix::encode() const {
  Bytes out(SIZE);
  out[1] = static_cast<uint8_t>(latHemisphere);
  out[2] = static_cast<uint8_t>(lngHemisphere);
  put<double>(out, 8, latitude);
  put<double>(out, 16, longitude);
  put<double>(out, 24, speed);
  return out;
}

DeviceInfoBlock DeviceInfoBlock::decode(ByteView b) {
  DeviceInfoBlock d;
  ByteView block(b.data, std::min(b.size, SIZE));
  d.firmwareVersion = block.text(VERSION_OFFSET, SIZE - VERSION_OFFSET);
  return d;
}

Bytes DeviceInfoBlock::encode() const {
  Bytes out(SIZE);
  putText(out, VERSION_OFFSET, SIZE - VERSION_OFFSET - 1, firmwareVersion);
  return out;
}

double toDegrees(double value) {
  // A fault shows as one: "%f" of the result prints nan, inf or -inf, never a valid-looking place.
  if (!std::isfinite(value)) return value;
  if (std::fabs(value) > 9.0e18) {
    // Beyond a 64-bit integer every double is whole, so its remainder by 100 is exact: the minutes.
    double minutes = std::fmod(value, 100.0);
    return (value - minutes) / 100.0 + minutes / 60.0;
  }
  long long whole = static_cast<long long>(value);  // truncates toward zero
  long long degrees = whole / 100;                  // C++ division truncates toward zero
  double minutes = value - 100.0 * static_cast<double>(degrees);
  return static_cast<double>(degrees) + minutes / 60.0;
}

}  // namespace tarvo
