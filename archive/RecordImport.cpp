#include "archive/RecordImport.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include "archive/PrintedFields.h"
#include "files/ReadFile.h"
#include "link/DeviceRecords.h"
#include "link/DeviceText.h"
#include "records/TextRecordWriter.h"

namespace tarvo {

namespace {

using printed::integer;
using printed::paired;
using printed::positionOf;
using printed::setTime;
using printed::speedOf;
using printed::split;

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

}  // namespace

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
