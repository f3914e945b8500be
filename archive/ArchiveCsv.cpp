#include "archive/ArchiveCsv.h"

#include <cmath>
#include <cstdio>

#include "files/AtomicFile.h"
#include "link/DeviceText.h"
#include "records/FastFormat.h"

namespace tarvo {

namespace {

// A text cell: device bytes decoded, and a start a spreadsheet reads as a formula (= + - @, or a
// tab or carriage return before one) defused with an apostrophe.
std::string defused(std::string t) {
  if (!t.empty() && std::string("=+-@\t\r").find(t[0]) != std::string::npos) t.insert(0, 1, '\'');
  return t;
}

std::string text(const std::string& v) { return defused(deviceTextForReading(v)); }

void field(std::string& out, const std::string& v) {
  // Only values with a comma, quote or line break are quoted, and inner quotes are doubled: a"b
  // becomes "a""b".
  if (v.find_first_of(",\"\r\n") == std::string::npos) {
    out += v;
  } else {
    out += '"';
    for (char c : v) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += ',';
}

std::string printed(const char* fmt, auto... args) {
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string letter(char c) { return c ? text(std::string(1, c)) : std::string(); }

// A number cell stays a plain number; a float that is none (a garbled record) is text.
std::string number(double v) {
  char buf[fastfmt::MAX_FIXED];
  std::string t(buf, fastfmt::putFixed6(buf, v));
  return std::isfinite(v) ? t : text(t);
}

// As the text file: the degrees rounded to single precision, six decimals.
std::string degrees(double d) { return number(static_cast<double>(static_cast<float>(d))); }

std::string count(int32_t v, CountKind kind) {
  if (kind == CountKind::Single) return printed("%d", v);
  // Two counts share one integer here; halves of 3 and 5 print as 3(5).
  return printed("%d(%d)", highHalf(v), lowHalf(v));
}

}  // namespace

std::string csvHeader() {
  return "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
         "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n";
}

std::string csvRow(const ArchiveDevice& device, const CountRecord& r, int func) {
  std::string out;
  field(out, text(device.address));
  field(out, text(device.firmware));
  field(out, text(device.mac));
  field(out, text(device.deviceId));
  field(out, printed("%d", r.id));
  field(out, printed("%d", r.type));
  const char* word = RecordTypeTable::word(r.type);
  field(out, word ? word : "");
  // An impossible time (month 13, hour 24) is written as it was logged: "2013-13-07", "2013-05-07 24:00:00".
  field(out, text(printed("%04d-%02d-%02d %02d:%02d:%02d", r.fullYear(), r.month, r.day, r.hour, r.minute, r.second)));
  const CountKind kind = countKind(r.type, func);
  field(out, count(r.inCount, kind));
  field(out, count(r.outCount, kind));
  field(out, degrees(r.longitudeDegrees()));
  field(out, letter(r.longitudeHemisphere));
  field(out, degrees(r.latitudeDegrees()));
  field(out, letter(r.latitudeHemisphere));
  field(out, number(static_cast<double>(r.speed)));
  field(out, letter(r.validity));
  out.back() = '\r';
  out += '\n';
  return out;
}

size_t writeArchiveCsv(ArchiveStore& store, const ArchiveSelection& selection, const std::string& path,
                       CsvEncoding encoding) {
  AtomicFile file(path);
  auto failed = [&] { return ArchiveError("the file " + path + " cannot be written: " + file.errorText()); };
  if (!file.opened()) throw failed();
  // With conflicts every row gets one more field: empty for an archived record, 1 for a conflict.
  auto marked = [&](std::string row, const char* mark) {
    if (selection.withConflicts) row.insert(row.size() - 2, std::string(",") + mark);
    return row;
  };
  std::string buf = marked(csvHeader(), "Conflict");
  if (encoding == CsvEncoding::Utf8Bom) buf.insert(0, CSV_BOM);
  size_t rows = 0;
  for (const DeviceEntry& d : selection.devices) {
    auto add = [&](const char* mark) {
      return [&, mark](const CountRecord& r) {
        buf += marked(csvRow(d.device, r, selection.func), mark);
        ++rows;
        if (buf.size() >= (1 << 16)) {
          if (!file.write(buf.data(), buf.size())) throw failed();
          buf.clear();
        }
      };
    };
    store.records(d.key, selection.fromDay, selection.toDay, add(""));
    if (selection.withConflicts) store.conflicts(d.key, selection.fromDay, selection.toDay, add("1"));
  }
  if (!file.write(buf.data(), buf.size()) || !file.commit()) throw failed();
  return rows;
}

}  // namespace tarvo
