#pragma once
// Record files this client wrote, read back for the archive: logs already erased from a device
// can still be archived. The text file or the workbook in any of the three languages and either Func value.
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveStore.h"
#include "records/CountRecord.h"

namespace tarvo {

struct ImportedRecords {
  std::vector<CountRecord> records;
  int language = 0;         // of the file: 0 Spanish, 1 Chinese, 2 English
  size_t skippedLines = 0;  // lines (a workbook's rows) that are no record of this client's
};

// The records of a text file's bytes, each as the device sent it (positions and speed are
// the single-precision values the file printed). nullopt when no line is a record.
std::optional<ImportedRecords> readTextRecords(const std::string& bytes);

// The records of a workbook's bytes this client wrote (any language, either Func value): a
// position, speed and count as the device sent it; the reliability column gives 'A' or 'V'.
// nullopt, with `error` telling why, for a file that is no record workbook or is damaged.
std::optional<ImportedRecords> readWorkbookRecords(const std::string& bytes, std::string& error);

struct ImportResult {
  ArchiveDevice device;  // as stored
  size_t read = 0;
  size_t skippedLines = 0;
  StoreResult stored;
};
// Reads the file at `path` and stores its records under `device`: a MAC names a device the
// archive knows; anything else is an address, stored as not identified; none: an entry not
// identified, named after the file.
// Throws ArchiveError, in words an operator can act on.
ImportResult importRecordsFile(ArchiveStore& store, const std::string& path, const std::string& device);

}  // namespace tarvo
