#pragma once
// What the archive keeps: each downloaded record together with the device it came from.
#include <cstdint>
#include <functional>
#include <string>

#include "records/CountRecord.h"

namespace tarvo {

// Takes records one at a time.
using RecordFn = std::function<void(const CountRecord&)>;
// Hands every record of a download to the RecordFn it is given, in order, each time it is called.
using RecordWalk = std::function<void(const RecordFn&)>;

// The device a download came from. A device is its MAC and Device ID; the address is only
// where it was reached. MAC and Device ID stay empty when the device did not tell them (it
// is then archived as its address, not identified). Firmware and Device ID are the device's
// own bytes (GBK), kept as they came and decoded only to be shown.
struct ArchiveDevice {
  std::string address;
  std::string firmware;
  std::string mac;
  std::string deviceId;
  bool identified() const { return !mac.empty(); }
  bool operator==(const ArchiveDevice&) const = default;
};

// An archived device and the key its records are stored under.
struct DeviceEntry {
  int64_t key = 0;
  ArchiveDevice device;  // address: the latest one it was seen at
};

// An address a device was seen at, from the first to the last day (yyyymmdd) of a download there.
struct AddressSeen {
  std::string address;
  int firstDay = 0;
  int lastDay = 0;
  bool operator==(const AddressSeen&) const = default;
};

// What one store did: records new to the archive, and records whose key (device, id, type,
// time) the archive held with other values; those are kept apart as conflicts.
struct StoreResult {
  size_t added = 0;
  size_t differing = 0;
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
