#pragma once
// What the archive window reads beside the hour totals: station statistics, records whose
// time cannot be, and the rule that tells the two apart.
#include <cstdint>

#include "records/CountRecord.h"

namespace tarvo {

// Counts of one record type in one hour of one day (yyyymmdd), summed. The halves are the sums
// of both 16-bit halves of each count, as station statistics carry them.
struct TypeHourTotal {
  int day = 0;
  int hour = 0;
  int type = 0;
  int64_t in = 0, out = 0;
  int64_t inHalves = 0, outHalves = 0;
};

// Device clocks keep two-digit years: a time outside 2000-2099, a month that is not 1-12, a
// day the month does not have, hour 24 or minute 60 is no time at all (a clock never set, a
// garbled record).
inline bool possibleTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 2000 || year > 2099 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || day < 1)
    return false;
  int last = month == 2 ? (year % 4 == 0 ? 29 : 28) : (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
  return day <= last;
}
inline bool possibleTime(const CountRecord& r) {
  return possibleTime(r.fullYear(), r.month, r.day, r.hour, r.minute, r.second);
}

// The same rule over the record table's columns, in SQL both back ends read alike.
inline constexpr const char* POSSIBLE_TIME_SQL =
    "(year BETWEEN 2000 AND 2099 AND month BETWEEN 1 AND 12 AND hour BETWEEN 0 AND 23 AND minute BETWEEN 0 AND 59"
    " AND second BETWEEN 0 AND 59 AND day >= 1 AND day <= CASE WHEN month = 2 THEN CASE WHEN year % 4 = 0 THEN 29"
    " ELSE 28 END WHEN month IN (4, 6, 9, 11) THEN 30 ELSE 31 END)";

}  // namespace tarvo
