#pragma once
// One row of the depot window's table: the cell texts of a slot and why it stands out.
#include <cstdint>
#include <ctime>
#include <string>

#include "fleet/FleetFeed.h"

namespace tarvo {

enum FleetColumn {
  COL_ADDRESS,
  COL_STATUS,
  COL_FIRMWARE,
  COL_CLOCK,
  COL_OFFSET,
  COL_RECORDS,
  COL_DOORS,
  COL_GET_ON,
  COL_GET_OFF,
  COL_LAST_REPLY,
  COL_DROPS,
  COL_ATTENTION,
  COL_DOWNLOAD,
  FLEET_COLUMNS
};

// Heading of a column in the current language.
std::string fleetHeading(int column);

// A device that has not answered for this long, or whose clock is further off, stands out.
constexpr int64_t SILENT_AFTER_MS = 3000;
constexpr int64_t CLOCK_OFF_AFTER_S = 60;

struct SlotFacts {
  int slot = -1;
  std::string address;
  bool linkUp = false;  // connected, with a live socket
  int drops = 0;
  int64_t lastReplyMs = 0;  // steady clock; 0: no reply yet
  DeviceView view;
  std::string download;  // the depot download's state of this slot, as shown
};

struct FleetRow {  // NOLINT(bugprone-reserved-identifier): clang-tidy 14 flags the implicit copy of `cells`
  int slot = -1;
  std::string cells[FLEET_COLUMNS];
  // What a column sorts by: numbers as numbers; -1 ranks "nothing known" first.
  int64_t sortKey[FLEET_COLUMNS] = {};
  bool numeric[FLEET_COLUMNS] = {};
  bool silent = false;    // stopped answering (or never did)
  bool clockOff = false;  // more than a minute off the PC clock
  bool standsOut() const { return silent || clockOff; }
  bool operator==(const FleetRow&) const;
};

// `pcNow` is the PC's local time, `steadyNow` the steady clock in ms, both taken now.
FleetRow makeFleetRow(const SlotFacts& facts, const std::tm& pcNow, int64_t steadyNow);

// Seconds from the PC clock to the device clock (positive: the device is ahead), the
// device clock moved on by the time since it was read.
int64_t clockOffsetSeconds(const DeviceClock& device, int64_t elapsedMs, const std::tm& pcNow);

}  // namespace tarvo
