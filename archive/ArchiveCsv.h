#pragma once
// The archive's records as CSV (RFC 4180, UTF-8, CRLF): the device columns, then the
// fields of the text file, one row per record, the type word in the current language.
#include <string>
#include <vector>

#include "archive/ArchiveStore.h"

namespace tarvo {

struct ArchiveSelection {
  std::vector<DeviceEntry> devices;  // in this order
  int fromDay = 0;                   // yyyymmdd, both ends included
  int toDay = 99991231;
  int func = 0;  // the Func setting: station statistics show front(back) counts
  // Also the records kept as conflicts, after each device's own, marked in a last column "Conflict".
  bool withConflicts = false;
};

std::string csvHeader();
std::string csvRow(const ArchiveDevice& device, const CountRecord& r, int func);
// Written beside `path` and renamed over it when complete; returns the rows written.
// Throws ArchiveError when the archive cannot be read or the file cannot be written.
size_t writeArchiveCsv(ArchiveStore& store, const ArchiveSelection& selection, const std::string& path);

}  // namespace tarvo
