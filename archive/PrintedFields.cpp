#include "archive/PrintedFields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "link/DeviceRecords.h"
#include "records/FastFormat.h"

namespace tarvo::printed {

// A record's time as a file writes it: the year in full, the record's 8-bit fields from 2000.
void setTime(CountRecord& r, int year, int month, int day, int hour, int minute, int second) {
  r.year = static_cast<int8_t>(year - 2000);
  r.month = static_cast<int8_t>(month);
  r.day = static_cast<int8_t>(day);
  r.hour = static_cast<int8_t>(hour);
  r.minute = static_cast<int8_t>(minute);
  r.second = static_cast<int8_t>(second);
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bool integer(const std::string& s, long long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtoll(s.c_str(), &end, 10);
  return end && *end == 0;
}

// What the text file printed for a position: its degrees as single precision, six decimals.
std::string printedDegrees(float ddmm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(static_cast<float>(toDegrees(ddmm))));
  return buf;
}

// What the workbook holds for a position or a speed: the value in double precision, six decimals.
std::string sixDecimals(double v) {
  char buf[fastfmt::MAX_FIXED + 1];
  *fastfmt::putFixed6(buf, v) = '\0';
  return buf;
}
std::string workbookDegrees(float ddmm) { return sixDecimals(toDegrees(static_cast<double>(ddmm))); }
std::string workbookValue(float v) { return sixDecimals(static_cast<double>(v)); }

// The float near `guess` that `printed` turns into `text`: the floats around it are tried.
std::optional<float> floatPrinting(const std::string& text, float guess, std::string (*printed)(float)) {
  if (!std::isfinite(guess)) return std::nullopt;
  if (printed(guess) == text) return guess;
  float up = guess, down = guess;
  for (int i = 0; i < 64; ++i) {
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, -INFINITY);
    if (printed(up) == text) return up;
    if (printed(down) == text) return down;
  }
  return std::nullopt;
}

// The ddmm.mmmm value whose printed degrees are `text`, from the nearest guess.
std::optional<float> positionOf(const std::string& text, std::string (*printed)(float)) {
  char* end = nullptr;
  double degrees = std::strtod(text.c_str(), &end);
  if (!end || *end || !std::isfinite(degrees)) return std::nullopt;
  double whole = std::trunc(degrees);
  return floatPrinting(text, static_cast<float>(whole * 100 + (degrees - whole) * 60), printed);
}

std::optional<float> speedOf(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (!end || *end) return std::nullopt;
  return static_cast<float>(v);
}

// "%04d(%04d)": the two halves of a paired count.
bool paired(const std::string& s, int32_t& v) {
  size_t open = s.find('('), close = s.find(')');
  long long hi, lo;
  if (open == std::string::npos || close != s.size() - 1 || !integer(s.substr(0, open), hi) ||
      !integer(s.substr(open + 1, close - open - 1), lo) || hi < 0 || hi > 0xFFFF || lo < 0 || lo > 0xFFFF)
    return false;
  v = static_cast<int32_t>(static_cast<uint32_t>(hi) << 16 | static_cast<uint32_t>(lo));
  return true;
}

}  // namespace tarvo::printed
