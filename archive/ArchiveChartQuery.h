#pragma once
// The chart's queries: what the window asks the archive for one selection and range.
#include <map>

#include "archive/ArchiveStore.h"
#include "archive/ArchiveSummary.h"

namespace tarvo {

// The impossible records of each device (by key), counted once per look at the archive: they
// belong to no range, and reading them means a pass over all of a device's records.
using ImpossibleCache = std::map<int64_t, ImpossibleTally>;

// Hour totals and station statistics of the range (and the morning after its last day, which
// belongs to that service day), the impossible records from `cache` or the store.
ArchiveSummary readSummary(ArchiveStore& store, const std::vector<DeviceEntry>& devices, int fromDay, int toDay,
                           const ChartRule& rule, ImpossibleCache& cache);

// The calendar days (first, last) whose station statistics can count: those of the service
// days in the range without any channel count. Merged into spans; the whole range when there are many.
std::vector<std::pair<int, int>> daysWithoutChannels(const std::vector<HourTotal>& channel, int fromDay, int toDay,
                                                     int dayStartHour);

// The newest day with a record of a possible time over these devices; 0 when none has one.
int newestPossibleDay(ArchiveStore& store, const std::vector<DeviceEntry>& devices);
// The calendar month around `day`, as yyyymmdd first and last day.
std::pair<int, int> monthAround(int day);

}  // namespace tarvo
