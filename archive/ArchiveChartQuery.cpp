#include "archive/ArchiveChartQuery.h"

#include <algorithm>

namespace tarvo {

ArchiveSummary readSummary(ArchiveStore& store, const std::vector<DeviceEntry>& devices, int fromDay, int toDay,
                           const ChartRule& rule, ImpossibleCache& cache) {
  std::vector<DeviceCounts> counts;
  const int lastCalendarDay = rule.dayStartHour > 0 && toDay >= fromDay ? addDays(toDay, 1) : toDay;
  for (const DeviceEntry& d : devices) {
    auto known = cache.find(d.key);
    if (known == cache.end()) {
      ImpossibleTally tally;
      store.impossibleRecords(d.key, [&](const CountRecord& r) { tally.add(r); });
      known = cache.emplace(d.key, std::move(tally)).first;
    }
    counts.push_back({d.device, store.hourTotals(d.key, fromDay, lastCalendarDay),
                      store.stationTotals(d.key, fromDay, lastCalendarDay), known->second});
  }
  return summarize(counts, fromDay, toDay, rule);
}

int newestPossibleDay(ArchiveStore& store, const std::vector<DeviceEntry>& devices) {
  int newest = 0;
  for (const DeviceEntry& d : devices) newest = std::max(newest, store.newestPossibleDay(d.key));
  return newest;
}

std::pair<int, int> monthAround(int day) {
  const int first = day / 100 * 100 + 1;
  return {first, addDays(addMonths(first, 1), -1)};
}

}  // namespace tarvo
