/*
 * Gathers what a chart needs from the store for a range of yyyymmdd service days, which may begin
 * after midnight. Station statistics are asked for only over the spans daysWithoutChannels finds
 * in a device's channel totals, so those totals must be read first. The counts of the devices then
 * go to summarize together.
 */
#include "archive/ArchiveChartQuery.h"

#include <algorithm>
#include <set>

namespace tarvo {

std::vector<std::pair<int, int>> daysWithoutChannels(const std::vector<HourTotal>& channel, int fromDay, int toDay,
                                                     int dayStartHour) {
  std::vector<std::pair<int, int>> spans;
  if (toDay < fromDay) return spans;
  std::set<int> served;  // service days with channel counts
  // With a day start of 4, hour 2 on 20240302 counts for service day 20240301.
  for (const HourTotal& h : channel) served.insert(h.hour < dayStartHour ? addDays(h.day, -1) : h.day);
  const int reach = dayStartHour > 0 ? 1 : 0;  // a service day ends in the next calendar morning
  for (int day = fromDay; day <= toDay; day = addDays(day, 1)) {
    if (served.count(day)) continue;
    const int last = addDays(day, reach);
    // Spans that overlap or touch are joined, so no calendar day is queried twice. With a reach of
    // 1, gaps on the 1st and 3rd give 1-2 and 3-4, joined to 1-4.
    if (!spans.empty() && spans.back().second >= addDays(day, -1))
      spans.back().second = last;
    else
      spans.emplace_back(day, last);
  }
  // Many short gaps cost more in queries than one pass over the range.
  if (spans.size() > 32) return {{fromDay, addDays(toDay, reach)}};
  return spans;
}

ArchiveSummary readSummary(ArchiveStore& store, const std::vector<DeviceEntry>& devices, int fromDay, int toDay,
                           const ChartRule& rule, ImpossibleCache& cache) {
  std::vector<DeviceCounts> counts;
  const int lastCalendarDay = rule.dayStartHour > 0 && toDay >= fromDay ? addDays(toDay, 1) : toDay;
  for (const DeviceEntry& d : devices) {
    auto known = cache.find(d.key);
    // An entry is reused for as long as the caller keeps the cache; records added since are not in
    // its tally.
    if (known == cache.end()) {
      ImpossibleTally tally;
      store.impossibleRecords(d.key, [&](const CountRecord& r) { tally.add(r); });
      known = cache.emplace(d.key, std::move(tally)).first;
    }
    std::vector<HourTotal> channel = store.hourTotals(d.key, fromDay, lastCalendarDay);
    std::vector<TypeHourTotal> stations;
    for (auto [from, to] : daysWithoutChannels(channel, fromDay, toDay, rule.dayStartHour)) {
      std::vector<TypeHourTotal> part = store.stationTotals(d.key, from, to);
      stations.insert(stations.end(), part.begin(), part.end());
    }
    counts.push_back({d.device, std::move(channel), std::move(stations), known->second});
  }
  return summarize(counts, fromDay, toDay, rule);
}

int newestPossibleDay(ArchiveStore& store, const std::vector<DeviceEntry>& devices) {
  int newest = 0;
  for (const DeviceEntry& d : devices) newest = std::max(newest, store.newestPossibleDay(d.key));
  return newest;
}

std::pair<int, int> monthAround(int day) {
  // 20240315 gives 20240301; a month on is 20240401, and the day before that 20240331.
  const int first = day / 100 * 100 + 1;
  return {first, addDays(addMonths(first, 1), -1)};
}

}  // namespace tarvo
