#pragma once
// The record text file: the header line of the language, then one line per record
// (two for a split station statistic), fields between vertical bars, CR LF line ends,
// Spanish in Windows-1252, Chinese in GBK, English in ASCII.
#include <cstdint>
#include <string>

#include "link/Bytes.h"
#include "records/RecordWriter.h"

namespace tarvo {

// Writes the first `recordNum` records of `payload` (no more than it holds whole) to
// `path` in the current language.
RecordWriteResult writeTextRecords(const std::string& path, ByteView payload, int32_t recordNum,
                                   const RecordWriteOptions& options = {});

// The same bytes in memory (what the file receives); false when the texts of the
// language cannot be converted.
bool formatTextRecords(ByteView payload, int32_t recordNum, const RecordWriteOptions& options, std::string& out);

// UTF-8 to GBK (Chinese) and to Windows-1252 (Spanish) through the C library's converter;
// false when it cannot, or when a character has no form there (nothing is dropped).
bool utf8ToGbk(const std::string& utf8, std::string& gbk);
bool utf8ToCp1252(const std::string& utf8, std::string& cp1252);

}  // namespace tarvo
