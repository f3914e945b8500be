#pragma once
// What the archive window shows: boardings per hour of day (per day for a range longer
// than a week), the totals, and the days whose balance of get-on and get-off is suspect.
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchivedRecord.h"

namespace tarvo {

struct SuspectDay {
  int day = 0;  // yyyymmdd
  ArchiveDevice device;
  int64_t getOn = 0, getOff = 0;
};

struct ArchiveSummary {
  bool byDay = false;
  std::vector<std::string> labels;  // "00".."23", or "MM-DD" for each day of the range
  std::vector<int64_t> getOn, getOff;
  int64_t totalOn = 0, totalOff = 0;
  std::vector<SuspectDay> suspects;  // by day, then in the order the devices were given
};

// Everyone who gets on a bus gets off it the same day: a device's day is suspect when
// the difference is more than 10 % of the larger of the two counts (10 |on - off| > max).
bool suspectBalance(int64_t getOn, int64_t getOff);

using DeviceHours = std::pair<ArchiveDevice, std::vector<HourTotal>>;
ArchiveSummary summarize(const std::vector<DeviceHours>& perDevice, int fromDay, int toDay);

// Calendar days between yyyymmdd values, both ends counted; 0 when `to` is before `from`.
int daysInRange(int fromDay, int toDay);
int addDays(int day, int n);
// "2013-05-07" to 20130507; 0 for anything else.
int parseDay(const std::string& text);
std::string dayText(int day);  // "2013-05-07"

}  // namespace tarvo
