#pragma once
// What the archive window shows: boardings per hour of day, day, week or month (by the length
// of the range), the totals, the days whose balance of get-on and get-off is suspect, and the
// records whose time is impossible.
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "archive/ArchiveViews.h"
#include "archive/ArchivedRecord.h"

namespace tarvo {

// How the window counts: [Archive] ServiceDayStart and SuspectMinimum, and [Language] Func.
struct ChartRule {
  int dayStartHour = 3;         // a service day runs from this hour to the same hour the next day
  int64_t suspectMinimum = 50;  // a day is suspect only when its larger count reaches this
  int func = 0;                 // 1: a station statistic's halves are the front and the back door
};
enum class BinKind { HourOfDay, Day, Week, Month };
// Hours of day up to a week, days up to six months, weeks up to three years, months beyond.
BinKind binKindFor(int fromDay, int toDay);

struct SuspectDay {
  int day = 0;  // yyyymmdd, the service day
  ArchiveDevice device;
  int64_t getOn = 0, getOff = 0;
  bool fromStations = false;  // the device logged only station statistics that day
};

// A record whose time cannot be, and the device that logged it.
struct ImpossibleRecord {
  ArchiveDevice device;
  CountRecord record;
};

// The impossible records of one device: how many, the first few to show, and the boardings of
// those that still landed in an hour total of a real day and hour (minute 60, say).
struct ImpossibleTally {
  static constexpr size_t SHOWN = 1000;
  int64_t count = 0;
  std::vector<CountRecord> first;
  std::map<std::tuple<int, int, int>, TypeHourTotal> inHours;  // by day, hour and type
  void add(const CountRecord& r);
};

struct ArchiveSummary {
  BinKind kind = BinKind::HourOfDay;
  bool byDay = false;  // any kind but HourOfDay
  int days = 0;        // service days in the range
  size_t devices = 0;
  ChartRule rule;
  std::vector<std::string> labels;  // "00".."23", "MM-DD", the week's first day "YYYY-MM-DD", or "YYYY-MM"
  std::vector<int64_t> getOn, getOff;
  int64_t totalOn = 0, totalOff = 0;
  std::vector<SuspectDay> suspects;               // by day, then in the order the devices were given
  std::vector<SuspectDay> stationDays;            // days counted from station statistics, in the same order
  int64_t impossible = 0;                         // records of the chosen devices left out for their time
  std::vector<ImpossibleRecord> impossibleShown;  // the first ImpossibleTally::SHOWN of them
};

// Everyone who gets on a bus gets off it the same day: a device's day is suspect when the
// difference is more than 10 % of the larger of the two counts (10 |on - off| > max), and the
// larger count is at least `minimum`.
bool suspectBalance(int64_t getOn, int64_t getOff, int64_t minimum = 0);

// One device's counts as the stores give them: hour totals of the channel records and of the
// station statistics for the calendar days fromDay to toDay + 1 (a service day reaches into the
// next morning), and its impossible records.
struct DeviceCounts {
  ArchiveDevice device;
  std::vector<HourTotal> channel;
  std::vector<TypeHourTotal> stations;
  ImpossibleTally impossible;
};
ArchiveSummary summarize(const std::vector<DeviceCounts>& perDevice, int fromDay, int toDay, const ChartRule& rule);

using DeviceHours = std::pair<ArchiveDevice, std::vector<HourTotal>>;
ArchiveSummary summarize(const std::vector<DeviceHours>& perDevice, int fromDay, int toDay, const ChartRule& rule);

// Calendar days between yyyymmdd values, both ends counted; 0 when `to` is before `from`.
int daysInRange(int fromDay, int toDay);
int addDays(int day, int n);
// The same day n months on, the last of the month where that month is shorter.
int addMonths(int day, int n);
// "2013-05-07" to 20130507; 0 for anything else.
int parseDay(const std::string& text);
std::string dayText(int day);  // "2013-05-07"

}  // namespace tarvo
