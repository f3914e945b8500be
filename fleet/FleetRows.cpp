#include "fleet/FleetRows.h"

#include <arpa/inet.h>

#include "app/Texts.h"
#include "livepage/LiveTexts.h"

namespace tarvo {

namespace {

// What a cell shows for a value not known yet. Copied from one string: gcc 12 at -O3 takes a C
// string assigned over a cell's old text for an overlapping copy (-Wrestrict).
const std::string NO_VALUE = "-";

int64_t wallSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t));  // both clocks are wall times: no time zone between them
}

int64_t addressKey(const std::string& address) {
  in_addr a{};
  return inet_pton(AF_INET, address.c_str(), &a) == 1 ? static_cast<int64_t>(ntohl(a.s_addr)) : 0;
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

int64_t clockOffsetSeconds(const DeviceClock& d, int64_t elapsedMs, const std::tm& pc) {
  // Rounded: the device's clock reads whole seconds, and on average half of one has passed.
  int64_t device = wallSeconds(d.year, d.month, d.day, d.hour, d.minute, d.second) + (elapsedMs + 500) / 1000;
  int64_t local = wallSeconds(pc.tm_year + 1900, pc.tm_mon + 1, pc.tm_mday, pc.tm_hour, pc.tm_min, pc.tm_sec);
  return device - local;
}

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
