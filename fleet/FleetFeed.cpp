/*
 * Keeps the latest known state of each slot, written through its StatusSink and read as a copy by
 * view(). Each slot has its own mutex, so an update to one device does not hold up another.
 */
#include "fleet/FleetFeed.h"

#include <chrono>

#include "livepage/LiveTexts.h"

namespace tarvo {

int64_t steadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

FleetFeed::FleetFeed() {
  for (int i = 0; i < FEED_SLOTS; ++i) reset(i);
}

void FleetFeed::reset(int slot) {
  // The slot number is not checked; it must be 0 to FEED_SLOTS - 1.
  SlotFeed& f = slots_[static_cast<size_t>(slot)];
  std::lock_guard<std::mutex> lock(f.mutex);
  f.view = DeviceView{};
  f.view.statusText = disconnectedText();
}

DeviceView FleetFeed::view(int slot) const {
  const SlotFeed& f = slots_[static_cast<size_t>(slot)];
  std::lock_guard<std::mutex> lock(f.mutex);
  return f.view;
}

void FleetFeed::SlotFeed::showLinkStatus(LinkStatus s) {
  std::string text = s == LinkStatus::Connected ? connectedText() : connectingText();
  std::lock_guard<std::mutex> lock(mutex);
  view.statusText = std::move(text);
}

void FleetFeed::SlotFeed::showFirmware(const std::string& version) {
  std::lock_guard<std::mutex> lock(mutex);
  view.firmware = version;
}

void FleetFeed::SlotFeed::showClock(const DeviceClock& c) {
  // Taken before the lock, so that waiting for it does not make the device's clock seem to have
  // come later.
  int64_t at = steadyNowMs();
  std::lock_guard<std::mutex> lock(mutex);
  view.hasClock = true;
  view.clock = c;
  view.clockAtMs = at;
}

void FleetFeed::SlotFeed::showDoors(const DoorStatus& d) {
  std::lock_guard<std::mutex> lock(mutex);
  // Flag and value change under one lock, so a reader cannot see the flag without its doors.
  view.hasDoors = true;
  view.doors = d;
}

void FleetFeed::SlotFeed::showRecordCount(int32_t n) {
  std::lock_guard<std::mutex> lock(mutex);
  view.hasRecords = true;
  view.records = n;
}

}  // namespace tarvo
