#include "archive/RecordImport.h"

#include <expat.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "files/ReadFile.h"
#include "files/ZipReader.h"
#include "link/DeviceRecords.h"
#include "link/DeviceText.h"
#include "records/FastFormat.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"

namespace tarvo {

namespace {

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
std::optional<float> positionOf(const std::string& text, std::string (*printed)(float) = printedDegrees) {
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

enum class Word { Type, Front, Back };
struct WordOf {
  Word kind;
  int type;
};

std::map<std::string, WordOf> wordsOf(int language) {
  std::map<std::string, WordOf> m;
  for (int t = 0; t < RecordTypeTable::TYPE_COUNT; ++t)
    if (const char* w = RecordTypeTable::word(t, language)) m.emplace(w, WordOf{Word::Type, t});
  m[RecordTypeTable::frontWord(language)] = {Word::Front, RECORD_STATION_STAT};
  m[RecordTypeTable::backWord(language)] = {Word::Back, RECORD_STATION_STAT};
  // A Spanish file is written in Windows-1252; one from an earlier client held UTF-8: both read.
  if (language == 0) {
    std::map<std::string, WordOf> cp1252;
    for (const auto& [w, of] : m) {
      std::string t;
      if (utf8ToCp1252(w, t)) cp1252.emplace(t, of);
    }
    m.insert(cp1252.begin(), cp1252.end());
  }
  return m;
}

// The workbook's sheet, read as expat hands it over: one row's twelve cell texts at a time.
// Every size is bounded: a cell's text, the rows, the sheet's bytes.
class SheetReader {
 public:
  static constexpr size_t LONGEST_CELL = 256;  // the longest cell the client writes is far shorter
  static constexpr size_t MOST_ROWS = (size_t{1} << 20) + XLSX_FIRST_RECORD_ROW;
  using Row = std::array<std::string, 12>;

  explicit SheetReader(std::function<void(size_t row, const Row&, bool whole)> onRow) : onRow_(std::move(onRow)) {
    parser_ = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &SheetReader::start, &SheetReader::end);
    XML_SetCharacterDataHandler(parser_, &SheetReader::text);
  }
  ~SheetReader() { XML_ParserFree(parser_); }
  SheetReader(const SheetReader&) = delete;
  SheetReader& operator=(const SheetReader&) = delete;

  bool feed(const char* data, size_t size, bool last) {
    if (!error_.empty()) return false;
    if (XML_Parse(parser_, data, static_cast<int>(size), last) != XML_STATUS_OK && error_.empty())
      error_ = std::string("the sheet is no valid XML: ") + XML_ErrorString(XML_GetErrorCode(parser_));
    return error_.empty();
  }
  const std::string& error() const { return error_; }

 private:
  static const char* attribute(const XML_Char** attrs, const char* name) {
    for (int i = 0; attrs[i]; i += 2)
      if (std::strcmp(attrs[i], name) == 0) return attrs[i + 1];
    return nullptr;
  }
  // "C12" names column 2 (from 0); a column beyond the twelfth is no cell of a record.
  static int columnOf(const char* ref) {
    int column = 0, letters = 0;
    for (; *ref >= 'A' && *ref <= 'Z' && letters < 3; ++ref, ++letters) column = column * 26 + (*ref - 'A' + 1);
    return letters ? column - 1 : -1;
  }
  static void start(void* self, const XML_Char* name, const XML_Char** attrs) {
    auto& r = *static_cast<SheetReader*>(self);
    if (std::strcmp(name, "row") == 0) {
      const char* number = attribute(attrs, "r");
      r.row_ = number ? std::strtoull(number, nullptr, 10) : r.row_ + 1;
      if (r.row_ == 0 || r.row_ > MOST_ROWS) r.fail("the sheet holds more rows than any record workbook");
      r.cells_ = {};
      r.whole_ = true;
      r.column_ = -1;
    } else if (std::strcmp(name, "c") == 0) {
      const char* ref = attribute(attrs, "r");
      const char* type = attribute(attrs, "t");
      r.column_ = ref ? columnOf(ref) : r.column_ + 1;
      // Texts kept apart from the cells are written by other programs, never by this client.
      if (type && std::strcmp(type, "s") == 0) r.fail("the workbook was saved by another program");
    } else if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0) {
      r.inText_ = true;
    }
  }
  static void end(void* self, const XML_Char* name) {
    auto& r = *static_cast<SheetReader*>(self);
    if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0)
      r.inText_ = false;
    else if (std::strcmp(name, "row") == 0 && r.error_.empty())
      r.onRow_(r.row_, r.cells_, r.whole_);
  }
  static void text(void* self, const XML_Char* s, int len) {
    auto& r = *static_cast<SheetReader*>(self);
    if (!r.inText_ || r.column_ < 0 || r.column_ >= 12) return;
    std::string& cell = r.cells_[static_cast<size_t>(r.column_)];
    if (cell.size() + static_cast<size_t>(len) > LONGEST_CELL) {
      r.whole_ = false;  // no cell of a record is this long
      return;
    }
    cell.append(s, static_cast<size_t>(len));
  }
  void fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    XML_StopParser(parser_, XML_FALSE);
  }

  XML_Parser parser_;
  std::function<void(size_t, const Row&, bool)> onRow_;
  std::string error_;
  Row cells_;
  size_t row_ = 0;
  int column_ = -1;
  bool inText_ = false;
  bool whole_ = true;
};

// "FrontIn-12 BackiN-3": the two halves of a front and back door count.
bool frontBack(const std::string& s, const char* front, const char* back, int32_t& v) {
  const size_t f = std::strlen(front), at = s.find(back);
  long long hi, lo;
  if (s.compare(0, f, front) != 0 || at == std::string::npos || !integer(s.substr(f, at - f), hi) ||
      !integer(s.substr(at + std::strlen(back)), lo) || hi < 0 || hi > 0xFFFF || lo < 0 || lo > 0xFFFF)
    return false;
  v = static_cast<int32_t>(static_cast<uint32_t>(hi) << 16 | static_cast<uint32_t>(lo));
  return true;
}

// A letter cell: the letter and its line end, or empty for none.
std::optional<char> letterOf(const std::string& s) {
  if (s.empty()) return char{0};
  if (s.size() == 2 && s[1] == '\n') return s[0];
  return std::nullopt;
}

// A workbook number or a text without its line end.
std::string cellText(const std::string& s) { return !s.empty() && s.back() == '\n' ? s.substr(0, s.size() - 1) : s; }

bool int32Of(const std::string& s, int32_t& v) {
  long long x;
  if (!integer(s, x) || x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<int32_t>(x);
  return true;
}

// One record row of the workbook in `language`; nullopt when it is none.
std::optional<CountRecord> workbookRecord(const SheetReader::Row& c, int language,
                                          const std::map<std::string, int>& labels) {
  CountRecord r;
  long long type;
  auto label = labels.find(c[1]);
  if (label != labels.end())
    type = label->second;
  else if (!integer(c[1], type) || type < INT8_MIN || type > INT8_MAX)
    return std::nullopt;  // a type without a name
  r.type = static_cast<int8_t>(type);
  int year, month, day, hour, minute, second;
  char tail;
  if (!int32Of(c[0], r.id) ||
      std::sscanf(cellText(c[2]).c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail) !=
          6 ||
      year < 2000 - 128 || year > 2000 + 127)
    return std::nullopt;
  setTime(r, year, month, day, hour, minute, second);
  // Both kinds of station statistics have one label: "a(b)" is the paired one, "FrontIn-a
  // BackiN-b" the other as Func 1 writes it, plain numbers that one as Func 0 writes it.
  bool counts;
  if (r.type == RECORD_STATION_STAT && c[3].find('(') != std::string::npos) r.type = RECORD_STATION_STAT_PAIRED;
  if (r.type == RECORD_STATION_STAT_PAIRED)
    counts = paired(c[3], r.inCount) && paired(c[4], r.outCount);
  else if (r.type == RECORD_STATION_STAT && c[3].rfind("FrontIn-", 0) == 0)
    counts =
        frontBack(c[3], "FrontIn-", " BackiN-", r.inCount) && frontBack(c[4], "FrontOut-", " BackOut-", r.outCount);
  else
    counts = int32Of(c[3], r.inCount) && int32Of(c[4], r.outCount);
  // Positions are texts with a line end, the speed a number: both read as the value they print.
  auto number = [](const std::string& cell) -> std::optional<std::string> {
    const std::string s = cellText(cell);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || !end || *end || !std::isfinite(v)) return std::nullopt;
    return sixDecimals(v);
  };
  std::optional<std::string> lngText = number(c[6]), latText = number(c[8]), speedText = number(c[10]);
  std::optional<float> lng = lngText ? positionOf(*lngText, workbookDegrees) : std::nullopt;
  std::optional<float> lat = latText ? positionOf(*latText, workbookDegrees) : std::nullopt;
  std::optional<float> speed =
      speedText ? floatPrinting(*speedText, static_cast<float>(std::strtod(speedText->c_str(), nullptr)), workbookValue)
                : std::nullopt;
  std::optional<char> lngLetter = letterOf(c[7]), latLetter = letterOf(c[9]);
  // The workbook tells only whether the position was reliable: 'A' for it, 'V' (the receiver's
  // word for a position it could not fix) for the other.
  const bool reliable = c[11] == xlsxReliabilityWord(true, language);
  if (!counts || !lng || !lat || !speed || !lngLetter || !latLetter ||
      (!reliable && c[11] != xlsxReliabilityWord(false, language)))
    return std::nullopt;
  r.longitude = *lng;
  r.latitude = *lat;
  r.speed = *speed;
  r.longitudeHemisphere = *lngLetter;
  r.latitudeHemisphere = *latLetter;
  r.validity = reliable ? 'A' : 'V';
  return r;
}

}  // namespace

std::optional<ImportedRecords> readWorkbookRecords(const std::string& bytes, std::string& error) {
  // The sheet of the largest reply is some 120 MB of XML: far more is no record workbook.
  constexpr size_t MOST_SHEET = size_t{1} << 30;
  ImportedRecords out;
  int language = -1;
  std::map<std::string, int> labels;
  SheetReader sheet([&](size_t row, const SheetReader::Row& cells, bool whole) {
    if (row == XLSX_FIRST_RECORD_ROW - 1) {
      for (int l : {0, 1, 2})
        if (cells[0] == xlsxHeading(0, l) && cells[11] == xlsxHeading(11, l)) language = l;
      if (language >= 0)
        for (int t = 0; t < RecordTypeTable::TYPE_COUNT; ++t)
          if (const char* w = RecordTypeTable::label(t, language)) labels.emplace(w, t);
      return;
    }
    if (row < XLSX_FIRST_RECORD_ROW) return;
    std::optional<CountRecord> r = language >= 0 && whole ? workbookRecord(cells, language, labels) : std::nullopt;
    if (r)
      out.records.push_back(*r);
    else
      ++out.skippedLines;
  });
  error = readZipMember(bytes, "xl/worksheets/sheet1.xml", MOST_SHEET,
                        [&](const char* data, size_t size) { return sheet.feed(data, size, false); });
  if (error.empty() && sheet.feed("", 0, true) && language < 0) error = "its headings are none of this client's";
  if (error.empty()) error = sheet.error();
  if (!error.empty()) return std::nullopt;
  if (out.records.empty()) {
    error = "it holds no records";
    return std::nullopt;
  }
  out.language = language;
  return out;
}

ImportResult importRecordsFile(ArchiveStore& store, const std::string& path, const std::string& device) {
  // The largest reply as a text file, with room: anything bigger is no file of this client's.
  constexpr size_t MOST = size_t{64} << 20;
  std::string bytes;
  bool whole = true;
  if (!readRegularFile(path, MOST, bytes, &whole)) throw ArchiveError("the file " + path + " cannot be read");
  if (!whole) throw ArchiveError("the file " + path + " is larger than any record file");
  std::optional<ImportedRecords> read;
  if (bytes.rfind("PK\x03\x04", 0) == 0) {
    std::string why;
    read = readWorkbookRecords(bytes, why);
    if (!read) throw ArchiveError("the workbook " + path + " cannot be imported: " + why);
  } else {
    read = readTextRecords(bytes);
    if (!read) throw ArchiveError("the file " + path + " holds no records of a record text file");
  }
  ImportResult result;
  const bool mac = device.size() == 17 && (device[2] == '-' || device[2] == ':');
  if (mac) {
    std::string wanted = device;
    for (char& c : wanted) c = c == ':' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool found = false;
    for (const DeviceEntry& d : store.devices())
      if (d.device.mac == wanted) result.device = d.device, found = true;
    if (!found) throw ArchiveError("the archive holds no device with the MAC " + device);
  } else if (!device.empty()) {
    result.device.address = device;
  } else {
    // No device given: an entry of its own, named after the file, that Merge into… can move.
    result.device.address = fileNameOf(path);
  }
  result.read = read->records.size();
  result.skippedLines = read->skippedLines;
  result.stored = store.store(result.device, read->records);
  return result;
}

std::optional<ImportedRecords> readTextRecords(const std::string& bytes) {
  ImportedRecords out;
  // The header tells the language: none in Spanish (its words in Windows-1252); Chinese and its
  // words in GBK.
  const bool chinese = bytes.rfind(*utf8ToDevice("记录编号|"), 0) == 0;
  out.language = chinese ? 1 : bytes.rfind("RecordID|", 0) == 0 ? 2 : 0;
  const std::map<std::string, WordOf> words = wordsOf(out.language);
  // A station statistic's front-door line, waiting for its back-door line (a flag and a record,
  // not an optional: GCC takes the optional's record for uninitialized).
  bool haveFront = false;
  CountRecord front;
  size_t lineNo = 0;
  for (std::string line : split(bytes, '\n')) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || (lineNo == 1 && out.language != 0)) continue;
    std::vector<std::string> f = split(line, '|');
    long long id, in = 0, out_ = 0;
    auto word = words.find(chinese ? deviceToUtf8(f.size() > 1 ? f[1] : "") : (f.size() > 1 ? f[1] : ""));
    int year, month, day, hour, minute, second;
    char tail;
    if (f.size() != 11 || !integer(f[0], id) || word == words.end() || f[6].size() != 1 || f[8].size() != 1 ||
        f[10].size() != 1 ||
        std::sscanf(f[2].c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail) != 6) {
      ++out.skippedLines;
      continue;
    }
    CountRecord r;
    r.id = static_cast<int32_t>(id);
    r.type = static_cast<int8_t>(word->second.type);
    // Both kinds of station statistics have one word; the paired one writes its counts as "a(b)".
    if (r.type == RECORD_STATION_STAT && word->second.kind == Word::Type && f[3].find('(') != std::string::npos)
      r.type = RECORD_STATION_STAT_PAIRED;
    setTime(r, year, month, day, hour, minute, second);
    std::optional<float> lng = positionOf(f[5]), lat = positionOf(f[7]), speed = speedOf(f[9]);
    bool counts = countKind(r.type, 0) == CountKind::Paired ? paired(f[3], r.inCount) && paired(f[4], r.outCount)
                                                            : integer(f[3], in) && integer(f[4], out_);
    if (!lng || !lat || !speed || !counts) {
      ++out.skippedLines;
      continue;
    }
    r.longitude = *lng;
    r.latitude = *lat;
    r.speed = *speed;
    r.longitudeHemisphere = f[6][0];
    r.latitudeHemisphere = f[8][0];
    r.validity = f[10][0];
    if (countKind(r.type, 0) != CountKind::Paired) {
      r.inCount = static_cast<int32_t>(in);
      r.outCount = static_cast<int32_t>(out_);
    }
    if (word->second.kind == Word::Front) {
      if (haveFront) ++out.skippedLines;  // a front line without its back line
      r.inCount = static_cast<int32_t>(static_cast<uint32_t>(in & 0xFFFF) << 16);
      r.outCount = static_cast<int32_t>(static_cast<uint32_t>(out_ & 0xFFFF) << 16);
      front = r;
      haveFront = true;
      continue;
    }
    if (word->second.kind == Word::Back) {
      if (!haveFront || front.id != r.id) {
        ++out.skippedLines;
        haveFront = false;
        continue;
      }
      r.inCount = front.inCount | static_cast<int32_t>(in & 0xFFFF);
      r.outCount = front.outCount | static_cast<int32_t>(out_ & 0xFFFF);
      haveFront = false;
    }
    out.records.push_back(r);
  }
  if (out.records.empty()) return std::nullopt;
  return out;
}

}  // namespace tarvo
