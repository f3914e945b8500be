#pragma once
// The values of a record as this client's files printed them, read back: the text file and the
// workbook both print positions and speeds with six decimals, so the float the device sent is
// the one near the printed value that prints the same.
#include <optional>
#include <string>
#include <vector>

#include "records/CountRecord.h"

namespace tarvo::printed {

// A record's time as a file writes it: the year in full, the record's 8-bit fields from 2000.
void setTime(CountRecord& r, int year, int month, int day, int hour, int minute, int second);
std::vector<std::string> split(const std::string& line, char sep);
// A whole decimal number and nothing after it.
bool integer(const std::string& s, long long& v);
// What the text file printed for a position: its degrees as single precision, six decimals.
std::string printedDegrees(float ddmm);
// What the workbook holds for a position or a speed: the value in double precision, six decimals.
std::string sixDecimals(double v);
std::string workbookDegrees(float ddmm);
std::string workbookValue(float v);
// The float near `guess` that `printed` turns into `text`: the floats around it are tried.
std::optional<float> floatPrinting(const std::string& text, float guess, std::string (*printed)(float));
// The ddmm.mmmm value whose printed degrees are `text`, from the nearest guess.
std::optional<float> positionOf(const std::string& text, std::string (*printed)(float) = printedDegrees);
std::optional<float> speedOf(const std::string& text);
// "%04d(%04d)": the two halves of a paired count.
bool paired(const std::string& s, int32_t& v);

}  // namespace tarvo::printed
