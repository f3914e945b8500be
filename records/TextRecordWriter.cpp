#include "records/TextRecordWriter.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "app/Texts.h"
#include "files/AtomicFile.h"
#include "platform/CodePages.h"
#include "records/CountRecord.h"
#include "records/FastFormat.h"

namespace tarvo {

namespace {

using namespace fastfmt;

// The texts of one language in the bytes the file holds.
struct FileTexts {
  std::string header;
  // Indexed by record type; a type without a word keeps an empty string.
  std::array<std::string, RecordTypeTable::TYPE_COUNT> words;
  std::string front, back;
};

// The code page the system's readers expect of the file's language (Windows-1252 for Spanish,
// GBK for Chinese); none for English, which is ASCII.
std::optional<platform::CodePage> fileCodePage() {
  switch (languageId()) {
    case 0:
      return platform::CodePage::Windows1252;
    case 2:
      return std::nullopt;
    default:
      return platform::CodePage::Gbk;
  }
}

// The text in the code page; nullopt when a character has no form there: it is never dropped or replaced.
std::optional<std::string> inCodePage(platform::CodePage page, const std::string& utf8) {
  return platform::toCodePage(page, utf8, [](std::string&, std::string_view) { return size_t{0}; });
}

// Empty when the texts are ready, else why they are not.
std::string fileTexts(FileTexts& t) {
  const std::optional<platform::CodePage> codePage = fileCodePage();
  const char* pageName = !codePage ? "" : *codePage == platform::CodePage::Gbk ? "GBK" : "CP1252";
  if (codePage && !platform::hasCodePage(*codePage)) return std::string("no ") + pageName + " converter";
  auto conv = [&](const char* utf8, std::string& out) {
    if (!codePage) {
      out = utf8;
      return true;
    }
    std::optional<std::string> bytes = inCodePage(*codePage, utf8);
    if (bytes) out = std::move(*bytes);
    return bytes.has_value();
  };
  std::string unfit = std::string("a text without a ") + pageName + " form";
  const char* header =
      pickText("", "记录编号|记录类型|记录时间|进入人数|出去人数|经度|经度方向|纬度|纬度方向|速度|数据可靠性\r\n\r\n",
               "RecordID|Type|Time|InNum|OutNum|Latitude|LatitudeI|Longitude|LongitudeI|Speed|Valid\r\n\r\n");
  if (!conv(header, t.header)) return unfit;
  for (int type = 0; type < RecordTypeTable::TYPE_COUNT; ++type) {
    const char* w = RecordTypeTable::word(type);
    if (w && !conv(w, t.words[static_cast<size_t>(type)])) return unfit;
  }
  if (!conv(RecordTypeTable::frontWord(), t.front) || !conv(RecordTypeTable::backWord(), t.back)) return unfit;
  return {};
}

// "%08d|W|%04d-%02d-%02d %02d:%02d:%02d|" : the part every line starts with.
char* lineStart(char* p, const CountRecord& r, const std::string& word) {
  p = putInt(p, r.id, 8);
  *p++ = '|';
  p = putText(p, word.data(), word.size());
  *p++ = '|';
  p = putInt(p, r.fullYear(), 4);
  *p++ = '-';
  p = putInt(p, r.month, 2);
  *p++ = '-';
  p = putInt(p, r.day, 2);
  *p++ = ' ';
  p = putInt(p, r.hour, 2);
  *p++ = ':';
  p = putInt(p, r.minute, 2);
  *p++ = ':';
  p = putInt(p, r.second, 2);
  *p++ = '|';
  return p;
}

// "|%f|%c|%f|%c|%f|%c\r\n": longitude, its letter, latitude, its letter, speed, validity.
// The degrees are rounded to single precision first, as the file always held them.
char* lineEnd(char* p, const CountRecord& r) {
  *p++ = '|';
  // Near 116 degrees a float moves in steps of about 0.0000076, so 116.397128 comes out as
  // 116.397125. Dropping the cast would change the digits in the file.
  p = putFixed6(p, static_cast<float>(r.longitudeDegrees()));
  *p++ = '|';
  *p++ = r.longitudeHemisphere;
  *p++ = '|';
  p = putFixed6(p, static_cast<float>(r.latitudeDegrees()));
  *p++ = '|';
  *p++ = r.latitudeHemisphere;
  *p++ = '|';
  p = putFixed6(p, r.speed);
  *p++ = '|';
  *p++ = r.validity;
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

// One record's line(s); returns p unchanged for a type without a word.
char* formatRecord(char* p, const CountRecord& r, const FileTexts& t, int func) {
  // Must come before the lookup in words, which is indexed by type. A skipped record adds no line
  // but still counts in recordsWritten.
  if (!RecordTypeTable::known(r.type)) return p;
  const std::string& word = t.words[static_cast<size_t>(r.type)];
  switch (countKind(r.type, func)) {
    case CountKind::Paired:
      p = lineStart(p, r, word);
      // Both halves of a count share one field: high half 3 and low half 12 give 0003(0012).
      p = putInt(p, highHalf(r.inCount), 4);
      *p++ = '(';
      p = putInt(p, lowHalf(r.inCount), 4);
      *p++ = ')';
      *p++ = '|';
      p = putInt(p, highHalf(r.outCount), 4);
      *p++ = '(';
      p = putInt(p, lowHalf(r.outCount), 4);
      *p++ = ')';
      return lineEnd(p, r);
    case CountKind::FrontBack:
      // One record becomes two full lines with the same number, time and position: the high halves
      // under the front word, then the low halves under the back word. These counts are not
      // zero-padded.
      p = lineStart(p, r, t.front);
      p = putInt(p, highHalf(r.inCount));
      *p++ = '|';
      p = putInt(p, highHalf(r.outCount));
      p = lineEnd(p, r);
      p = lineStart(p, r, t.back);
      p = putInt(p, lowHalf(r.inCount));
      *p++ = '|';
      p = putInt(p, lowHalf(r.outCount));
      return lineEnd(p, r);
    case CountKind::Single:
      break;
  }
  p = lineStart(p, r, word);
  p = putInt(p, r.inCount, 8);
  *p++ = '|';
  p = putInt(p, r.outCount, 8);
  return lineEnd(p, r);
}

// Worst case of one record: two lines of the longest word and every number at full length.
constexpr size_t MAX_RECORD_BYTES = 2 * (200 + 3 * MAX_FIXED);
constexpr size_t CHUNK = size_t{1} << 20;

// Formats the records into chunks and hands each full chunk to `sink`.
// False when a sink failed or the options asked to stop.
template <typename Sink>
bool formatAll(ByteView payload, size_t count, const FileTexts& texts, const RecordWriteOptions& o, Sink&& sink) {
  // Sized to the records at hand (a typical line is under 150 bytes), left uninitialised.
  size_t want = std::min(CHUNK, texts.header.size() + count * 2 * 150) + MAX_RECORD_BYTES;
  std::unique_ptr<char[]> buf(new char[want]);
  char* const base = buf.get();
  // Below this mark a whole worst-case record still fits, so the size is checked only after a
  // record, never inside one. Ten records and a 100-byte header put it at 3100; from roughly 3,500
  // records on, CHUNK caps it at 1 MiB.
  const size_t flushAt = want - MAX_RECORD_BYTES;
  char* p = putText(base, texts.header.data(), texts.header.size());
  for (size_t i = 0; i < count; ++i) {
    // First asked before record 0, then at 256, 512 and so on. Chunks already handed to the sink
    // are not taken back, so the caller must discard them.
    if (o.stopped(i)) return false;
    if (o.progress) o.progress(static_cast<int>(i + 3));
    p = formatRecord(p, recordAt(payload, i), texts, o.func);
    if (static_cast<size_t>(p - base) >= flushAt) {
      // The buffer is overwritten from its start afterwards, so a sink must have used or copied
      // the bytes by the time it returns.
      if (!sink(base, static_cast<size_t>(p - base))) return false;
      p = base;
    }
  }
  // Hands over the rest, which is just the header when there are no records.
  return sink(base, static_cast<size_t>(p - base));
}

}  // namespace

namespace {

bool convertTo(platform::CodePage page, const std::string& utf8, std::string& converted) {
  std::optional<std::string> out = inCodePage(page, utf8);
  if (!out) return false;
  converted = std::move(*out);
  return true;
}

}  // namespace

bool utf8ToGbk(const std::string& utf8, std::string& gbk) { return convertTo(platform::CodePage::Gbk, utf8, gbk); }
bool utf8ToCp1252(const std::string& utf8, std::string& cp1252) {
  return convertTo(platform::CodePage::Windows1252, utf8, cp1252);
}

bool formatTextRecords(ByteView payload, int32_t recordNum, const RecordWriteOptions& options, std::string& out) {
  FileTexts texts;
  if (!fileTexts(texts).empty()) return false;
  out.clear();
  return formatAll(payload, wholeRecords(payload, recordNum), texts, options, [&](const char* d, size_t n) {
    out.append(d, n);
    return true;
  });
}

RecordWriteResult writeTextRecords(const std::string& path, ByteView payload, int32_t recordNum,
                                   const RecordWriteOptions& options) {
  RecordWriteResult result;
  result.recordsExpected = recordNum > 0 ? static_cast<size_t>(recordNum) : 0;
  result.recordsWritten = wholeRecords(payload, recordNum);
  FileTexts texts;
  if (std::string why = fileTexts(texts); !why.empty()) {
    result.status = RecordWriteResult::Status::CreateFailed;
    result.detail = why;
    result.recordsWritten = 0;
    return result;
  }
  AtomicFile file(path);
  bool ok = file.opened() &&
            formatAll(payload, result.recordsWritten, texts, options,
                      [&](const char* d, size_t n) { return file.write(d, n); }) &&
            file.commit();
  if (!ok && file.opened()) {
    result.status = RecordWriteResult::Status::Abandoned;
    result.recordsWritten = 0;
  } else if (!ok) {
    result.status = RecordWriteResult::Status::WriteFailed;
    result.error = file.errorCode();
    result.detail = file.errorText();
    result.recordsWritten = 0;
  }
  return result;
}

}  // namespace tarvo
