#include "fleet/FleetRows.h"

#include <cstring>

#include "app/Texts.h"
#include "livepage/LiveTexts.h"
#include "platform/Socket.h"

namespace tarvo {

namespace {

// What a cell shows for a value not known yet. Copied from one string: gcc 12 at -O3 takes a C
// string assigned over a cell's old text for an overlapping copy (-Wrestrict).
const std::string NO_VALUE = "-";

// Seconds since 1970 of a wall time read as UTC, fields out of range carried over as timegm
// carries them (month 13 is January of the next year, day 0 the last of the month before).
// Counted here: Windows' C library has no timegm. Days by H. Hinnant's days_from_civil.
int64_t wallSeconds(int year, int month, int day, int hour, int minute, int second) {
  int64_t y = year + (month > 0 ? (month - 1) / 12 : -((12 - month) / 12));
  const int64_t m = ((month - 1) % 12 + 12) % 12 + 1;
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;  // of the month's first, from March
  const int64_t days = era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
  return ((days + day - 1) * 24 + hour) * 3600 + int64_t{minute} * 60 + second;
}

int64_t addressKey(const std::string& address) {
  uint32_t netOrder = 0;
  if (!platform::TcpSocket::parseIpv4(address, netOrder)) return 0;
  uint8_t b[4];
  std::memcpy(b, &netOrder, sizeof b);  // the first number first
  return (int64_t{b[0]} << 24) | (int64_t{b[1]} << 16) | (int64_t{b[2]} << 8) | int64_t{b[3]};
}

}  // namespace

std::string fleetHeading(int column) {
  switch (column) {
    case COL_ADDRESS:
      return pickText("Dirección", "地址", "Address");
    case COL_STATUS:
      return pickText("Estado", "连接状态", "Status");
    case COL_FIRMWARE:
      return pickText("Firmware", "计数器版本", "Firmware");
    case COL_CLOCK:
      return pickText("Reloj del equipo", "设备时间", "Device clock");
    case COL_OFFSET:
      return pickText("Desfase (s)", "时差(秒)", "Offset (s)");
    case COL_RECORDS:
      return pickText("Registros", "记录数", "Records");
    case COL_DOORS:
      return pickText("Puertas", "车门", "Doors");
    case COL_GET_ON:
      return pickText("Suben", "上车", "Get on");
    case COL_GET_OFF:
      return pickText("Bajan", "下车", "Get off");
    case COL_LAST_REPLY:
      return pickText("Últ. respuesta (s)", "上次应答(秒)", "Last reply (s)");
    case COL_DROPS:
      return pickText("Caídas", "断线次数", "Drops");
    case COL_ATTENTION:
      return pickText("Atención", "注意", "Attention");
    case COL_DOWNLOAD:
      return pickText("Descarga", "下载", "Download");
  }
  return {};
}

// Positive when the device is ahead. A clock of 12:00:00 that came 1600 ms ago counts as 12:00:02,
// since (1600 + 500) / 1000 is 2; against a PC at 12:00:05 the offset is -3.
int64_t clockOffsetSeconds(const DeviceClock& d, int64_t elapsedMs, const std::tm& pc) {
  // Rounded: the device's clock reads whole seconds, and on average half of one has passed.
  int64_t device = wallSeconds(d.year, d.month, d.day, d.hour, d.minute, d.second) + (elapsedMs + 500) / 1000;
  int64_t local = wallSeconds(pc.tm_year + 1900, pc.tm_mon + 1, pc.tm_mday, pc.tm_hour, pc.tm_min, pc.tm_sec);
  return device - local;
}

// Sort keys are not compared: in rows from makeFleetRow() they follow from the same values as the
// cells.
bool FleetRow::operator==(const FleetRow& o) const {
  if (slot != o.slot || silent != o.silent || clockOff != o.clockOff) return false;
  for (int c = 0; c < FLEET_COLUMNS; ++c)
    if (cells[c] != o.cells[c]) return false;
  return true;
}

FleetRow makeFleetRow(const SlotFacts& f, const std::tm& pcNow, int64_t steadyNow) {
  FleetRow r;
  r.slot = f.slot;
  const DeviceView& v = f.view;
  auto number = [&](int col, int64_t value) {
    r.cells[col] = std::to_string(value);
    r.sortKey[col] = value;
    r.numeric[col] = true;
  };
  auto unknown = [&](int col) {
    r.cells[col] = NO_VALUE;
    r.sortKey[col] = INT64_MIN;
    r.numeric[col] = true;
  };

  r.cells[COL_ADDRESS] = f.address;
  r.sortKey[COL_ADDRESS] = addressKey(f.address);
  r.numeric[COL_ADDRESS] = true;
  r.cells[COL_STATUS] = v.statusText;
  r.cells[COL_FIRMWARE] = v.firmware.empty() ? NO_VALUE : v.firmware;
  if (v.hasClock) {
    r.cells[COL_CLOCK] = clockText(v.clock);
    int64_t offset = clockOffsetSeconds(v.clock, steadyNow - v.clockAtMs, pcNow);
    number(COL_OFFSET, offset);
    r.clockOff = offset > CLOCK_OFF_AFTER_S || offset < -CLOCK_OFF_AFTER_S;
  } else {
    r.cells[COL_CLOCK] = NO_VALUE;
    unknown(COL_OFFSET);
  }
  if (v.hasRecords)
    number(COL_RECORDS, v.records);
  else
    unknown(COL_RECORDS);
  if (v.hasDoors) {
    std::string doors;
    int on = 0, off = 0;
    for (int d = 0; d < 4; ++d) {
      if (d) doors += ' ';
      doors += v.doors.open(d) ? "on" : "off";
      on += v.doors.getOn[d];
      off += v.doors.getOff[d];
    }
    r.cells[COL_DOORS] = doors;
    number(COL_GET_ON, on);
    number(COL_GET_OFF, off);
  } else {
    r.cells[COL_DOORS] = NO_VALUE;
    unknown(COL_GET_ON);
    unknown(COL_GET_OFF);
  }
  if (f.lastReplyMs > 0)
    number(COL_LAST_REPLY, (steadyNow - f.lastReplyMs) / 1000);
  else
    unknown(COL_LAST_REPLY);
  number(COL_DROPS, f.drops);

  r.silent = !f.linkUp || f.lastReplyMs <= 0 || steadyNow - f.lastReplyMs > SILENT_AFTER_MS;
  std::string why;
  if (r.silent) why = pickText("Sin respuesta", "无应答", "Not answering");
  if (r.clockOff) {
    if (!why.empty()) why += "; ";
    why += pickText("Reloj desfasado", "时钟偏差过大", "Clock off");
  }
  r.cells[COL_ATTENTION] = why;
  r.cells[COL_DOWNLOAD] = f.download;
  return r;
}

}  // namespace tarvo
