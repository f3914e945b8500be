/*
 * Turns the hour totals of the devices into the chart's bars, the overall totals and the lists of
 * suspect and station-counted days. summarize() picks the bar width from the length of the range
 * and lays out empty bars; then, device by device, it moves calendar hours to service days, takes
 * out what impossible records had added, and adds the rest to the bars. Each ImpossibleTally has
 * to be filled through add() beforehand, as summarize() only reads it. Days travel as yyyymmdd
 * integers, which compare in date order, and become chrono days only for arithmetic.
 */
#include "archive/ArchiveSummary.h"

#include <chrono>
#include <cstdio>
#include <set>

namespace tarvo {

namespace {

// 20130507 splits into 2013, 5 and 7. The month must be 1 to 12, or chrono leaves the result
// unspecified.
std::chrono::sys_days toDays(int day) {
  return std::chrono::year_month_day(std::chrono::year(day / 10000), std::chrono::month(day / 100 % 100),
                                     std::chrono::day(day % 100));
}

int fromDays(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd(d);
  return int(ymd.year()) * 10000 + int(unsigned(ymd.month())) * 100 + int(unsigned(ymd.day()));
}

// Months on one running count, so that differences work across years: 20130507 gives 2013 * 12 + 5
// - 1 = 24160, and 24160 / 12 and 24160 % 12 + 1 give 2013 and 5 back.
int monthIndex(int day) { return day / 10000 * 12 + day / 100 % 100 - 1; }

// A day and hour the chart can place: a real calendar day of a year a device clock can hold.
bool chartable(int day, int hour) {
  // Midnight stands in for the time, so a record with a bad minute or second still passes when its
  // day and hour are real.
  return hour >= 0 && hour <= 23 && possibleTime(day / 10000, day / 100 % 100, day % 100, 0, 0, 0);
}

// Boardings of a station statistic: a type 35 and, with Func 1, a type 19 carry the front and
// the back door in the two halves of each count.
std::pair<int64_t, int64_t> stationBoardings(const TypeHourTotal& t, int func) {
  // The plain sums of such records add up packed values, not people; only the sums of the halves
  // count passengers.
  if (t.type == RECORD_STATION_STAT_PAIRED || func == 1) return {t.inHalves, t.outHalves};
  return {t.in, t.out};
}

bool stationType(int type) { return type == RECORD_STATION_STAT || type == RECORD_STATION_STAT_PAIRED; }

using Hours = std::map<std::pair<int, int>, std::pair<int64_t, int64_t>>;  // (service day, hour) -> on, off

}  // namespace

BinKind binKindFor(int fromDay, int toDay) {
  // From 20130101, an end of 20130107 is seven days and gives hours; 20130630 is still below
  // 20130701 and gives days; 20130701 itself gives weeks.
  if (daysInRange(fromDay, toDay) <= 7) return BinKind::HourOfDay;
  if (toDay < addMonths(fromDay, 6)) return BinKind::Day;
  if (toDay < addMonths(fromDay, 36)) return BinKind::Week;
  return BinKind::Month;
}

bool suspectBalance(int64_t getOn, int64_t getOff, int64_t minimum) {
  int64_t larger = getOn > getOff ? getOn : getOff;
  int64_t diff = getOn > getOff ? getOn - getOff : getOff - getOn;
  // Whole numbers avoid rounding at the limit: 100 and 90 give 100 > 100, not suspect, while 100
  // and 89 give 110 > 100, suspect. The test for larger > 0 also rejects negative counts, for
  // which the last comparison would hold wrongly.
  return larger > 0 && larger >= minimum && diff * 10 > larger;
}

void ImpossibleTally::add(const CountRecord& r) {
  // Counted before the limits below, so the number stays complete when the list is full or the
  // record has no place in the chart.
  ++count;
  if (first.size() < SHOWN) first.push_back(r);
  const int day = static_cast<int>(recordStamp(r) / 1000000);
  // Only boardings and station statistics at a real day and hour need taking out later;
  // summarize() drops hours that are not chartable by the same test.
  if (!(boardingType(r.type) || stationType(r.type)) || !chartable(day, r.hour)) return;
  // The type is part of the key because it decides whether summarize() subtracts the plain sums or
  // the sums of the halves.
  TypeHourTotal& t = inHours[{day, r.hour, r.type}];
  t.day = day, t.hour = r.hour, t.type = r.type;
  t.in += r.inCount;
  t.out += r.outCount;
  t.inHalves += highHalf(r.inCount) + lowHalf(r.inCount);
  t.outHalves += highHalf(r.outCount) + lowHalf(r.outCount);
}

int daysInRange(int fromDay, int toDay) {
  if (toDay < fromDay) return 0;
  return static_cast<int>((toDays(toDay) - toDays(fromDay)).count()) + 1;
}

int addDays(int day, int n) { return fromDays(toDays(day) + std::chrono::days(n)); }

int addMonths(int day, int n) {
  using namespace std::chrono;
  year_month_day ymd(year(day / 10000), month(day / 100 % 100), std::chrono::day(day % 100));
  year_month_day moved = ymd + months(n);
  // Adding months keeps the day number, which may not exist there: 20130131 plus one month is 31
  // February and becomes 20130228.
  if (!moved.ok()) moved = year_month_day_last(moved.year(), month_day_last(moved.month()));
  return int(moved.year()) * 10000 + int(unsigned(moved.month())) * 100 + int(unsigned(moved.day()));
}

int parseDay(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The extra %c catches trailing text: "2013-05-07x" converts four items and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return 0;
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(m)), std::chrono::day(unsigned(d))};
  // sscanf also accepts "2013-5-7", which the length check refuses; ok() refuses dates such as
  // 2013-02-30.
  return ymd.ok() && text.size() == 10 ? y * 10000 + m * 100 + d : 0;
}

std::string dayText(int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day / 10000, day / 100 % 100, day % 100);
  return buf;
}

ArchiveSummary summarize(const std::vector<DeviceCounts>& perDevice, int fromDay, int toDay, const ChartRule& rule) {
  ArchiveSummary s;
  s.rule = rule;
  s.devices = perDevice.size();
  s.days = daysInRange(fromDay, toDay);
  s.kind = binKindFor(fromDay, toDay);
  s.byDay = s.kind != BinKind::HourOfDay;
  char label[24];
  // Labels and both counts grow together, so one index from binOf() fits all three.
  auto addBin = [&](const char* text) {
    s.labels.push_back(text);
    s.getOn.push_back(0);
    s.getOff.push_back(0);
  };
  switch (s.kind) {
    case BinKind::HourOfDay:
      for (int h = 0; h < 24; ++h) {
        std::snprintf(label, sizeof label, "%02d", h);
        addBin(label);
      }
      break;
    case BinKind::Day:
      for (int i = 0; i < s.days; ++i) {
        int d = addDays(fromDay, i);
        std::snprintf(label, sizeof label, "%02d-%02d", d / 100 % 100, d % 100);
        addBin(label);
      }
      break;
    case BinKind::Week:
      // Weeks run from the first day of the range, not from a fixed weekday, and the last may be
      // short: 200 days give 29 bars, the last of 4 days.
      for (int i = 0; i < s.days; i += 7) addBin(dayText(addDays(fromDay, i)).c_str());
      break;
    case BinKind::Month:
      for (int m = monthIndex(fromDay); m <= monthIndex(toDay); ++m) {
        std::snprintf(label, sizeof label, "%04d-%02d", m / 12, m % 12 + 1);
        addBin(label);
      }
      break;
  }
  // The day must lie within the range, as serviceDay() ensures; an earlier one would give a
  // negative number and, as size_t, a huge index. For weeks, the tenth day gives (10 - 1) / 7 = 1,
  // the second bar.
  auto binOf = [&](int serviceDay, int hour) -> size_t {
    switch (s.kind) {
      case BinKind::HourOfDay:
        return static_cast<size_t>(hour);
      case BinKind::Day:
        return static_cast<size_t>(daysInRange(fromDay, serviceDay) - 1);
      case BinKind::Week:
        return static_cast<size_t>((daysInRange(fromDay, serviceDay) - 1) / 7);
      case BinKind::Month:
        return static_cast<size_t>(monthIndex(serviceDay) - monthIndex(fromDay));
    }
    return 0;
  };
  // The service day an hour of a calendar day belongs to; 0 when it lies outside the range.
  auto serviceDay = [&](int day, int hour) {
    if (!chartable(day, hour)) return 0;
    // With a start hour of 3, 02:00 on 20130508 counts for 20130507. The hour itself stays 2, so
    // in the chart by hour it still lands in bar "02".
    int sd = hour < rule.dayStartHour ? addDays(day, -1) : day;
    return sd >= fromDay && sd <= toDay ? sd : 0;
  };

  // Keyed by day, so that joining the lists at the end gives day order, with the devices of one
  // day in the order given.
  std::map<int, std::vector<SuspectDay>> suspects, stationDays;
  for (const DeviceCounts& dc : perDevice) {
    // Kept by service day and hour rather than added straight to the bars, because the impossible
    // records must come out first and the station figures depend on which days have channels.
    Hours channel, station;
    for (const HourTotal& h : dc.channel)
      if (int sd = serviceDay(h.day, h.hour)) {
        auto& c = channel[{sd, h.hour}];
        c.first += h.getOn;
        c.second += h.getOff;
      }
    for (const TypeHourTotal& t : dc.stations)
      if (int sd = serviceDay(t.day, t.hour)) {
        auto [on, off] = stationBoardings(t, rule.func);
        auto& c = station[{sd, t.hour}];
        c.first += on;
        c.second += off;
      }
    // What impossible records added to an hour total comes out again.
    for (const auto& [at, t] : dc.impossible.inHours) {
      int sd = serviceDay(t.day, t.hour);
      if (!sd) continue;
      if (boardingType(t.type)) {
        // find() rather than [], which would create an entry for an hour without totals, push it
        // below zero and mark its day as one with channel counts.
        if (auto it = channel.find({sd, t.hour}); it != channel.end()) {
          it->second.first -= t.in;
          it->second.second -= t.out;
        }
      } else if (auto it = station.find({sd, t.hour}); it != station.end()) {
        auto [on, off] = stationBoardings(t, rule.func);
        it->second.first -= on;
        it->second.second -= off;
      }
    }
    std::map<int, std::pair<int64_t, int64_t>> daily, stationDaily;
    // Must be complete before the station loop below asks it which days to skip.
    std::set<int> channelDays;
    for (const auto& [at, c] : channel) {
      channelDays.insert(at.first);
      size_t bar = binOf(at.first, at.second);
      s.getOn[bar] += c.first;
      s.getOff[bar] += c.second;
      daily[at.first].first += c.first;
      daily[at.first].second += c.second;
    }
    // Station statistics repeat the channels' people: they count only on a day without channels.
    for (const auto& [at, c] : station) {
      if (channelDays.count(at.first)) continue;
      size_t bar = binOf(at.first, at.second);
      s.getOn[bar] += c.first;
      s.getOff[bar] += c.second;
      stationDaily[at.first].first += c.first;
      stationDaily[at.first].second += c.second;
    }
    for (const auto& [day, c] : daily)
      if (suspectBalance(c.first, c.second, rule.suspectMinimum))
        suspects[day].push_back({day, dc.device, c.first, c.second, false});
    for (const auto& [day, c] : stationDaily) {
      stationDays[day].push_back({day, dc.device, c.first, c.second, true});
      if (suspectBalance(c.first, c.second, rule.suspectMinimum))
        suspects[day].push_back({day, dc.device, c.first, c.second, true});
    }
    s.impossible += dc.impossible.count;
    // The limit applies across all devices together, while the count above goes on past it.
    for (const CountRecord& r : dc.impossible.first)
      if (s.impossibleShown.size() < ImpossibleTally::SHOWN) s.impossibleShown.push_back({dc.device, r});
  }
  for (size_t i = 0; i < s.getOn.size(); ++i) {
    s.totalOn += s.getOn[i];
    s.totalOff += s.getOff[i];
  }
  for (auto& [day, list] : suspects) s.suspects.insert(s.suspects.end(), list.begin(), list.end());
  for (auto& [day, list] : stationDays) s.stationDays.insert(s.stationDays.end(), list.begin(), list.end());
  return s;
}

ArchiveSummary summarize(const std::vector<DeviceHours>& perDevice, int fromDay, int toDay, const ChartRule& rule) {
  std::vector<DeviceCounts> counts;
  counts.reserve(perDevice.size());
  // Without station totals and impossible records, the result has no station days and an
  // impossible count of 0.
  for (const auto& [device, hours] : perDevice) counts.push_back({device, hours, {}, {}});
  return summarize(counts, fromDay, toDay, rule);
}

}  // namespace tarvo
