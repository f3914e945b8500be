#include "link/DeviceRecords.h"

#include <cmath>

#include "link/WireFields.h"

namespace tarvo {

namespace {

using namespace wire;

constexpr auto kClock =
    layout<DeviceClock>(DeviceClock::SIZE, i32(0, &DeviceClock::year), i32(4, &DeviceClock::month),
                        i32(8, &DeviceClock::day), i32(12, &DeviceClock::dayOfWeek), i32(16, &DeviceClock::hour),
                        i32(20, &DeviceClock::minute), i32(24, &DeviceClock::second));

// Read from 29 bytes, sent as 32 with the unused ones zero.
constexpr auto kDoors = layout<DoorStatus>(32, nums<uint16_t>(4, 2, &DoorStatus::getOn),
                                           nums<uint16_t>(12, 2, &DoorStatus::getOff), u8(28, &DoorStatus::doorBits));

constexpr auto kGps = layout<GpsFix>(GpsFix::SIZE, u8(1, &GpsFix::latHemisphere), u8(2, &GpsFix::lngHemisphere),
                                     f64(8, &GpsFix::latitude), f64(16, &GpsFix::longitude), f64(24, &GpsFix::speed));

// A block longer than its size is read no further; the version keeps its ending zero.
constexpr auto kInfo =
    layout<DeviceInfoBlock>(DeviceInfoBlock::SIZE, text(DeviceInfoBlock::VERSION_OFFSET,
                                                        DeviceInfoBlock::SIZE - DeviceInfoBlock::VERSION_OFFSET,
                                                        &DeviceInfoBlock::firmwareVersion, Fit::EndingZero));

}  // namespace

DeviceClock DeviceClock::decode(ByteView b) { return kClock.decode(b); }
Bytes DeviceClock::encode() const { return kClock.encode(*this); }

DeviceClock DeviceClock::fromLocalTime(const std::tm& t) {
  return DeviceClock{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday + 1, t.tm_hour, t.tm_min, t.tm_sec};
}

DoorStatus DoorStatus::decode(ByteView b) { return kDoors.decode(b); }
Bytes DoorStatus::encode() const { return kDoors.encode(*this); }

GpsFix GpsFix::decode(ByteView b) { return kGps.decode(b); }
Bytes GpsFix::encode() const { return kGps.encode(*this); }

DeviceInfoBlock DeviceInfoBlock::decode(ByteView b) { return kInfo.decode(ByteView(b.data, std::min(b.size, SIZE))); }
Bytes DeviceInfoBlock::encode() const { return kInfo.encode(*this); }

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
