/*
 * Condenses hourly counts into the bars, totals and suspect days of one date range. Days travel as
 * yyyymmdd integers, which compare correctly as plain numbers but must pass through toDays and
 * fromDays for any arithmetic. summarize fills the bars across all devices, while it judges the
 * balance separately for each device and day.
 */
#include "archive/ArchiveSummary.h"

#include <chrono>
#include <cstdio>
#include <map>

namespace tarvo {

namespace {

std::chrono::sys_days toDays(int day) {
  return std::chrono::year_month_day(std::chrono::year(day / 10000), std::chrono::month(day / 100 % 100),
                                     std::chrono::day(day % 100));
}

int fromDays(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd(d);
  return int(ymd.year()) * 10000 + int(unsigned(ymd.month())) * 100 + int(unsigned(ymd.day()));
}

}  // namespace

// Integer arithmetic keeps the 10 % limit exact: 100 on and 90 off gives 100 > 100, not suspect;
// 100 and 89 gives 110 > 100, suspect. Two zero counts are not suspect.
bool suspectBalance(int64_t getOn, int64_t getOff) {
  int64_t larger = getOn > getOff ? getOn : getOff;
  int64_t diff = getOn > getOff ? getOn - getOff : getOff - getOn;
  return larger > 0 && diff * 10 > larger;
}

int daysInRange(int fromDay, int toDay) {
  if (toDay < fromDay) return 0;
  // Going through calendar days handles month ends: 20240228 to 20240301 is 2 days apart, so 3
  // with both ends.
  return static_cast<int>((toDays(toDay) - toDays(fromDay)).count()) + 1;
}

int addDays(int day, int n) { return fromDays(toDays(day) + std::chrono::days(n)); }

int parseDay(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The %c catches trailing text, which makes the result 4 instead of 3. The length check below
  // refuses short forms such as 2013-5-7.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return 0;
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(m)), std::chrono::day(unsigned(d))};
  return ymd.ok() && text.size() == 10 ? y * 10000 + m * 100 + d : 0;
}

std::string dayText(int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day / 10000, day / 100 % 100, day % 100);
  return buf;
}

ArchiveSummary summarize(const std::vector<DeviceHours>& perDevice, int fromDay, int toDay) {
  ArchiveSummary s;
  const int days = daysInRange(fromDay, toDay);
  // Seven days still give 24 hour bars, each summed over the whole range; eight days give eight
  // day bars.
  s.byDay = days > 7;
  const size_t bars = s.byDay ? static_cast<size_t>(days) : 24;
  s.getOn.assign(bars, 0);
  s.getOff.assign(bars, 0);
  char label[24];
  for (size_t i = 0; i < bars; ++i) {
    if (s.byDay) {
      int d = addDays(fromDay, static_cast<int>(i));
      std::snprintf(label, sizeof label, "%02d-%02d", d / 100 % 100, d % 100);
    } else {
      std::snprintf(label, sizeof label, "%02d", static_cast<int>(i));
    }
    s.labels.push_back(label);
  }
  std::map<int, std::vector<SuspectDay>> byDay;
  for (const auto& [device, hours] : perDevice) {
    std::map<int, std::pair<int64_t, int64_t>> daily;
    for (const HourTotal& h : hours) {
      // An impossible day such as 20130231 would convert to 3 March and could land on another bar
      // or past the last one, so it is skipped.
      if (h.day < fromDay || h.day > toDay || h.hour < 0 || h.hour > 23 || !parseDay(dayText(h.day))) continue;
      size_t bar = s.byDay ? static_cast<size_t>(daysInRange(fromDay, h.day) - 1) : static_cast<size_t>(h.hour);
      s.getOn[bar] += h.getOn;
      s.getOff[bar] += h.getOff;
      s.totalOn += h.getOn;
      s.totalOff += h.getOff;
      daily[h.day].first += h.getOn;
      daily[h.day].second += h.getOff;
    }
    for (const auto& [day, c] : daily)
      if (suspectBalance(c.first, c.second)) byDay[day].push_back({day, device, c.first, c.second});
  }
  // The map is ordered by day, so the joined list is too.
  for (auto& [day, list] : byDay) s.suspects.insert(s.suspects.end(), list.begin(), list.end());
  return s;
}

}  // namespace tarvo
