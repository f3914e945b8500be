#pragma once
// What the two record writers take and report. Writers know nothing of windows:
// the caller drives the progress window from the row callback.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvo {

struct RecordWriteOptions {
  int func = 0;  // the Func setting: 1 splits station statistics into front and back door
  // Called before each record is written with its workbook row r (record i is row i + 3).
  std::function<void(int row)> progress;
  // Asked every few hundred records; true gives the file up (the program is closing).
  std::function<bool()> stop;
  static constexpr size_t STOP_EVERY = 256;
  bool stopped(size_t i) const { return stop && i % STOP_EVERY == 0 && stop(); }
};

struct RecordWriteResult {
  enum class Status {
    Written,       // the file is complete at the target path
    CreateFailed,  // the workbook could not be set up; nothing was written
    WriteFailed,   // the file could not be written; an older file at the path is untouched
    Abandoned,     // stopped on request; nothing was written, an older file is untouched
  };
  Status status = Status::Written;
  size_t recordsWritten = 0;   // records taken from the payload
  size_t recordsExpected = 0;  // the count the device announced (negative reads as 0)
  int error = 0;               // errno of a failure, 0 when the system gave none
  std::string detail;          // the reason for a failure, in the operator's language

  bool ok() const { return status == Status::Written; }
  // The payload held fewer whole records than announced; only those were written.
  bool shortPayload() const { return recordsWritten < recordsExpected; }
};

}  // namespace tarvo
