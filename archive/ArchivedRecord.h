#pragma once
// What the archive keeps: each downloaded record together with the device it came from.
#include <cstdint>
#include <string>

#include "records/CountRecord.h"

namespace tarvo {

// The device as the page knew it at the download. MAC and Device ID stay empty
// while the page's network parameters are unknown.
struct ArchiveDevice {
  std::string address;
  std::string firmware;
  std::string mac;
  std::string deviceId;
  bool operator==(const ArchiveDevice&) const = default;
};

// An archived device and the key its records are stored under.
struct DeviceEntry {
  int64_t key = 0;
  ArchiveDevice device;
};

// Boardings of one device in one hour of one day (yyyymmdd).
struct HourTotal {
  int day = 0;
  int hour = 0;
  int64_t getOn = 0;
  int64_t getOff = 0;
};

// The record's time as yyyymmddhhmmss: with the device, id and type it identifies the record.
inline int64_t recordStamp(const CountRecord& r) {
  return ((((int64_t{r.fullYear()} * 100 + r.month) * 100 + r.day) * 100 + r.hour) * 100 + r.minute) * 100 + r.second;
}

// The channel counting types (CHn In / CHn Out): the only ones whose counts are boardings.
// Station statistics repeat the same people and are left out of the totals.
inline bool boardingType(int type) {
  return (type >= 7 && type <= 10) || type == 20 || type == 21 || type == 24 || type == 25;
}

}  // namespace tarvo
