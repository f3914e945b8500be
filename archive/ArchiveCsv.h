#pragma once
// The archive's records as CSV (RFC 4180, UTF-8, CRLF): the device columns, then the
// fields of the text file, one row per record, the type word in the current language.
// Made for spreadsheets: a byte-order mark so they read UTF-8, every device text decoded, and a
// text cell that a spreadsheet would run as a formula starts with an apostrophe.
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

// Utf8Bom (the default) starts the file with a byte-order mark; Utf8 writes none.
enum class CsvEncoding { Utf8Bom, Utf8 };
inline constexpr const char* CSV_BOM = "\xEF\xBB\xBF";

std::string csvHeader();
std::string csvRow(const ArchiveDevice& device, const CountRecord& r, int func);
// Written beside `path` and renamed over it when complete; returns the rows written.
// Throws ArchiveError when the archive cannot be read or the file cannot be written.
size_t writeArchiveCsv(ArchiveStore& store, const ArchiveSelection& selection, const std::string& path,
                       CsvEncoding encoding = CsvEncoding::Utf8Bom);

}  // namespace tarvo
