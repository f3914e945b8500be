#pragma once
// Reply records of the live status: 1, 4/5, 6 and 41.
#include <cstdint>
#include <ctime>
#include <string>

#include "link/Bytes.h"

namespace tarvo {

struct DeviceClock {  // 28 bytes, request 5 and reply 4
  int32_t year = 0, month = 0, day = 0, dayOfWeek = 0, hour = 0, minute = 0, second = 0;
  static constexpr size_t SIZE = 28;
  static DeviceClock decode(ByteView b);
  Bytes encode() const;
  bool operator==(const DeviceClock&) const = default;
  // The PC's local time as Set Time sends it (month 1-12, day of week 1 = Sunday).
  static DeviceClock fromLocalTime(const std::tm& t);
};

struct DoorStatus {  // reply 6
  uint16_t getOn[4] = {0, 0, 0, 0};
  uint16_t getOff[4] = {0, 0, 0, 0};
  uint8_t doorBits = 0;  // bit n = door n+1 open
  static constexpr size_t SIZE = 29;
  static DoorStatus decode(ByteView b);
  Bytes encode() const;  // 32 bytes, the unused ones zero
  bool open(int door) const { return (doorBits >> door) & 1; }
};

struct GpsFix {  // reply 41
  char latHemisphere = 0;
  char lngHemisphere = 0;
  double latitude = 0;   // ddmm.mmmm
  double longitude = 0;  // dddmm.mmmm
  double speed = 0;      // km/h
  static constexpr size_t SIZE = 32;
  static GpsFix decode(ByteView b);
  Bytes encode() const;
};

struct DeviceInfoBlock {  // reply 1
  static constexpr size_t SIZE = 1024;
  static constexpr size_t VERSION_OFFSET = 48;
  std::string firmwareVersion;
  static DeviceInfoBlock decode(ByteView b);
  Bytes encode() const;
};

// ddmm.mmmm to decimal degrees.
double toDegrees(double ddmm);

}  // namespace tarvo
