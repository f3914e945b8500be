#pragma once
// The record workbook: one sheet with the merged title row, the headings and one row per
// record, every cell wrapped and centred; a cell whose text is a plain number holds that
// number. Written in libxlsxwriter's constant-memory mode, so the memory used does not
// grow with the row count.
#include <cstdint>
#include <memory>
#include <string>

#include "link/Bytes.h"
#include "records/RecordWriter.h"

namespace tarvo {

class XlsxRecordWriter {
 public:
  // Sets up the workbook beside `path` in the current language; nothing is written yet.
  explicit XlsxRecordWriter(std::string path);
  ~XlsxRecordWriter();
  XlsxRecordWriter(const XlsxRecordWriter&) = delete;
  XlsxRecordWriter& operator=(const XlsxRecordWriter&) = delete;

  // Written when the workbook is ready, CreateFailed when it could not be made,
  // WriteFailed when no file can be made beside the target.
  const RecordWriteResult& setUp() const { return setUp_; }
  // Fills and saves the workbook; call once, after a successful set-up.
  RecordWriteResult write(ByteView payload, int32_t recordNum, const RecordWriteOptions& options = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  RecordWriteResult setUp_;
};

// Set-up and write in one call.
RecordWriteResult writeXlsxRecords(const std::string& path, ByteView payload, int32_t recordNum,
                                   const RecordWriteOptions& options = {});

// A cell text that a spreadsheet program takes as a number when it is typed, and that the
// sheet shows again with the same digits: a plain decimal ("-12", "32.500000") of at most 15
// significant digits. `decimals` is the places after the point, shown by the cell's format.
bool xlsxPlainNumber(const char* text, double& value, int& decimals);

// The workbook's own words in `language` (0 Spanish, 1 Chinese, 2 English): the heading of
// column `column` (0 to 11) and the reliability column's two words.
const char* xlsxHeading(int column, int language);
const char* xlsxReliabilityWord(bool reliable, int language);
// The title row and the headings come before the first record's row (1-based, as a sheet counts).
constexpr int XLSX_FIRST_RECORD_ROW = 3;

// The texts of one record row, columns A to L, as the cells receive them (numbers included).
struct XlsxRowTexts {
  std::string cells[12];
};
XlsxRowTexts xlsxRowTexts(ByteView record, int func);

}  // namespace tarvo
