#pragma once
// What the depot window knows of each slot: the same status the slot's page is
// shown, kept here as it arrives (link threads) and read by the window (UI thread).
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "link/DevicePage.h"

namespace tarvo {

constexpr int FEED_SLOTS = 16;

struct DeviceView {
  std::string statusText;  // the page's status text
  std::string firmware;    // empty until reply 1
  bool hasClock = false;
  DeviceClock clock;
  int64_t clockAtMs = 0;  // steady clock, when the clock came
  bool hasRecords = false;
  int32_t records = 0;
  bool hasDoors = false;
  DoorStatus doors;
};

int64_t steadyNowMs();

class FleetFeed {
 public:
  FleetFeed();
  StatusSink& sink(int slot) { return slots_[static_cast<size_t>(slot)]; }
  // A slot opened anew: nothing known of its device yet.
  void reset(int slot);
  DeviceView view(int slot) const;

 private:
  struct SlotFeed : StatusSink {
    mutable std::mutex mutex;
    DeviceView view;
    void showLinkStatus(LinkStatus s) override;
    void showFirmware(const std::string& version) override;
    void showClock(const DeviceClock& c) override;
    void showDoors(const DoorStatus& d) override;
    void showRecordCount(int32_t n) override;
  };
  std::array<SlotFeed, FEED_SLOTS> slots_;
};

}  // namespace tarvo
