// The workbook import: a zip of XML from a file the operator picks, so taken as hostile. Whatever
// the bytes, the reader returns records or a reason, within its bounds.
#include <cstdint>
#include <string>

#include "archive/RecordImport.h"
#include "files/ZipReader.h"

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  std::optional<ImportedRecords> read = readWorkbookRecords(bytes, why);
  if (read && (read->records.empty() || read->language < 0 || read->language > 2 || !why.empty())) __builtin_trap();
  if (!read && why.empty()) __builtin_trap();
  // The bound on a member's size holds whatever its entry claims.
  size_t got = 0;
  readZipMember(bytes, "xl/worksheets/sheet1.xml", 4096, [&](const char*, size_t n) {
    got += n;
    return true;
  });
  if (got > 4096) __builtin_trap();
  return 0;
}
