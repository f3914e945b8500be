/*
 * Checks the text form of device records byte by byte: header, type word, date, counts, position
 * and line ends in Spanish, Chinese and English. A table of cases feeds one parameterised test,
 * which formats each record in memory, then through a file, and compares both with the same
 * hand-written expectation. The remaining tests cover whole files (empty, large, cut short) and
 * the two encoding conversions. The language is global state that picks the header, words and
 * encoding, so each test that formats records sets it first and holds a guard that restores it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "records/CountRecord.h"
#include "records/TextRecordWriter.h"
#include "RecordBytes.h"
#include "TempDir.h"

using namespace tarvo;
using recordtest::halves;
using recordtest::Rec;

namespace {

// What follows the two counts for a record with default position fields. Positions are stored as
// degrees times 100 plus minutes and printed as decimal degrees: 959.5 is 9 degrees 59.5 minutes,
// and 9 + 59.5 / 60 gives 9.991667.
const std::string kTail = "|1.337500|E|9.991667|N|32.500000|A\r\n";
const std::string kDate = "|2013-05-07 09:05:03|";
const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();
// GBK bytes, written out by hand from the code table.
const std::string kGbkStartup = "\xCF\xB5\xCD\xB3\xC6\xF4\xB6\xAF";  // 系统启动
// Has to stay above the next two constants, which are built from it: strings in one source file
// are initialised in order of definition.
const std::string kGbkStation = "\xD5\xBE\xB5\xE3\xCD\xB3\xBC\xC6";  // 站点统计
const std::string kGbkFront = "\xC7\xB0\xC3\xC5" + kGbkStation;      // 前门站点统计
const std::string kGbkBack = "\xBA\xF3\xC3\xC5" + kGbkStation;       // 后门站点统计

// The type is a signed byte, so -3 stays negative and only -128 to 127 can be passed.
Rec withType(int type) {
  Rec r;
  r.type = static_cast<int8_t>(type);
  return r;
}

struct LineCase {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  int language;  // 0 es, 1 zh, 2 en
  int func;
  Rec record;
  // Empty when the type gives no line; the output is then the header alone, or nothing at all in
  // Spanish.
  std::string expected;  // the record's line(s), without the header
};

std::vector<LineCase> lineCases() {
  std::vector<LineCase> v;
  v.push_back({"ordinary_en", 2, 0, withType(0), "00000001|SystemStartUp" + kDate + "00000007|00000009" + kTail});
  v.push_back(
      {"ordinary_es", 0, 0, withType(0), "00000001|Arranque del sistema" + kDate + "00000007|00000009" + kTail});
  v.push_back({"ordinary_zh_gbk", 1, 0, withType(0), "00000001|" + kGbkStartup + kDate + "00000007|00000009" + kTail});
  v.push_back({"word_not_label_4", 2, 0, withType(4), "00000001|UpdateBkSystem" + kDate + "00000007|00000009" + kTail});
  v.push_back({"single_space_30", 2, 0, withType(30), "00000001|CH2 Video loss" + kDate + "00000007|00000009" + kTail});
  v.push_back({"accent_es_33_cp1252", 0, 0, withType(33),
               "00000001|CH1 Video Deja de oclusi\xF3n" + kDate + "00000007|00000009" + kTail});
  Rec st = withType(19);
  // One 32-bit count carries two doors, the front in the high half and the back in the low half.
  // Unsplit it prints as a single number, 4 * 65536 + 6 = 262150; with func 1 it becomes a 4 on
  // the front line and a 6 on the back line, without zero padding.
  st.in = halves(4, 6);
  st.out = halves(1, 9);
  v.push_back({"station_no_split_en", 2, 0, st, "00000001|Station Stat" + kDate + "00262150|00065545" + kTail});
  v.push_back(
      {"station_split_en", 2, 1, st,
       "00000001|Front Station Stat" + kDate + "4|1" + kTail + "00000001|Back Station Stat" + kDate + "6|9" + kTail});
  v.push_back({"station_split_es_cp1252", 0, 1, st,
               "00000001|Antes Lugar Estad\xEDsticas" + kDate + "4|1" + kTail +
                   "00000001|Despu\xE9s Lugar Estad\xEDsticas" + kDate + "6|9" + kTail});
  v.push_back({"station_split_zh_gbk", 1, 1, st,
               "00000001|" + kGbkFront + kDate + "4|1" + kTail + "00000001|" + kGbkBack + kDate + "6|9" + kTail});
  Rec wide = withType(19);
  // Catches halves read as signed 16-bit values, which would print -1 in place of 65535.
  wide.in = -1;  // both halves 65535
  wide.out = halves(0, 70);
  v.push_back({"station_split_unsigned_halves", 2, 1, wide,
               "00000001|Front Station Stat" + kDate + "65535|0" + kTail + "00000001|Back Station Stat" + kDate +
                   "65535|70" + kTail});
  // Type 35 also packs two numbers per count but keeps them on one line as high(low), each padded
  // to four digits: halves(12, 3) gives 0012(0003). The func option, which splits type 19, leaves
  // it alone.
  Rec paired = withType(35);
  paired.in = halves(12, 3);
  paired.out = halves(1, 5);
  v.push_back({"paired_35", 2, 0, paired, "00000001|Station Stat" + kDate + "0012(0003)|0001(0005)" + kTail});
  v.push_back({"paired_35_func_does_not_split", 2, 1, paired,
               "00000001|Station Stat" + kDate + "0012(0003)|0001(0005)" + kTail});
  // push_back stored copies of the record, so changing it here does not touch the two cases above.
  paired.in = halves(5, 3);
  paired.out = halves(2, 1);
  v.push_back({"paired_35_zh", 1, 0, paired, "00000001|" + kGbkStation + kDate + "0005(0003)|0002(0001)" + kTail});
  v.push_back({"unused_28", 2, 0, withType(28), ""});
  v.push_back({"beyond_37", 2, 0, withType(38), ""});
  v.push_back({"negative_type", 0, 0, withType(-3), ""});
  Rec neg = withType(6);
  // The sign counts towards the width of eight, so -5 becomes a minus and seven digits.
  neg.id = -5;
  v.push_back({"negative_id_in_eight_chars", 2, 0, neg, "-0000005|UpdateTime" + kDate + "00000007|00000009" + kTail});
  Rec zero = withType(7);
  // The zero byte is written as it is and the line goes on after it. The expectation adds it as a
  // one-character std::string, because a C string literal would end there.
  zero.lonH = 0;
  v.push_back({"zero_hemisphere_byte", 2, 0, zero,
               std::string("00000001|CH1In") + kDate + "00000007|00000009|1.337500|" + std::string(1, '\0') +
                   "|9.991667|N|32.500000|A\r\n"});
  Rec south = withType(8);
  // Degrees are cut towards zero, so the minutes keep the sign: -9 - 59.5 / 60 = -9.991667.
  // Rounding down to -10 instead would give -9.325.
  south.lat = -959.5f;
  south.latH = 'S';
  south.validity = 'V';
  south.in = -7;
  south.speed = 0.1f;  // single precision: 0.100000001...
  v.push_back({"negative_degrees_and_counts", 2, 0, south,
               "00000001|CH1Out" + kDate + "-0000007|00000009|1.337500|E|-9.991667|S|0.100000|V\r\n"});
  Rec oddDate = withType(9);
  // Years count from 2000, so -1 prints as 1999. Out-of-range fields are neither clamped nor
  // refused.
  oddDate.year = -1;
  oddDate.month = 0;
  oddDate.hour = -2;
  v.push_back(
      {"odd_date_fields_as_printf", 2, 0, oddDate, "00000001|CH2In|1999-00-07 -2:05:03|00000007|00000009" + kTail});
  // A position that is no place prints as "%f" prints it, never as a valid-looking 0.000000.
  struct Edge {
    const char* name;
    float lon, lat;
    const char* lonText;
    const char* latText;
  } const edges[] = {
      {"position_inf_and_nan", kInf, kNan, "inf", "nan"},
      {"position_minus_inf_and_minus_nan", -kInf, -kNan, "-inf", "-nan"},
      // Beyond 9e18 the degrees are still the value's own, rounded to single precision as always.
      {"position_beyond_9e18", 1e20f, -3e38f, "1000000053026226176.000000",
       "-3000000043527273764624921987712548864.000000"},
      {"position_just_beyond_9e18", 9.5e18f, -9.5e18f, "95000003663101952.000000", "-95000003663101952.000000"},
  };
  // The cases outlive the local edges array, but their names point at string literals, which last
  // for the whole run.
  for (const Edge& e : edges) {
    Rec r = withType(7);
    r.lon = e.lon;
    r.lat = e.lat;
    v.push_back({e.name, 2, 0, r,
                 std::string("00000001|CH1In") + kDate + "00000007|00000009|" + e.lonText + "|E|" + e.latText +
                     "|N|32.500000|A\r\n"});
  }
  return v;
}

// Spelt out by hand, independent of the writer. Where there is a header, a blank line follows it,
// so it adds two line ends to the file.
std::string header(int language) {
  switch (language) {
    case 0:
      return "";
    case 2:
      return "RecordID|Type|Time|InNum|OutNum|Latitude|LatitudeI|Longitude|LongitudeI|Speed|Valid\r\n\r\n";
    default:
      // 记录编号|记录类型|记录时间|进入人数|出去人数|经度|经度方向|纬度|纬度方向|速度|数据可靠性
      return "\xBC\xC7\xC2\xBC\xB1\xE0\xBA\xC5|\xBC\xC7\xC2\xBC\xC0\xE0\xD0\xCD|\xBC\xC7\xC2\xBC\xCA\xB1\xBC\xE4|"
             "\xBD\xF8\xC8\xEB\xC8\xCB\xCA\xFD|\xB3\xF6\xC8\xA5\xC8\xCB\xCA\xFD|\xBE\xAD\xB6\xC8|"
             "\xBE\xAD\xB6\xC8\xB7\xBD\xCF\xF2|\xCE\xB3\xB6\xC8|\xCE\xB3\xB6\xC8\xB7\xBD\xCF\xF2|\xCB\xD9\xB6\xC8|"
             "\xCA\xFD\xBE\xDD\xBF\xC9\xBF\xBF\xD0\xD4\r\n\r\n";
  }
}

class TextLines : public ::testing::TestWithParam<LineCase> {
 protected:
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
};

}  // namespace

TEST_P(TextLines, LineBytesAsTheFormatGivesThem) {
  const LineCase& c = GetParam();
  setLanguageId(c.language);
  Bytes payload = recordtest::bytesOf(c.record);
  std::string out;
  RecordWriteOptions o;
  o.func = c.func;
  ASSERT_TRUE(formatTextRecords(payload, 1, o, out));
  EXPECT_EQ(out, header(c.language) + c.expected);

  // The file receives exactly the same bytes.
  recordtest::TempDir dir;
  std::string path = dir.file("records.txt");
  RecordWriteResult r = writeTextRecords(path, payload, 1, o);
  ASSERT_TRUE(r.ok()) << r.detail;
  // Counts records handled, not lines: it is 1 for a type that gives no line and also for a split
  // record that gives two.
  EXPECT_EQ(r.recordsWritten, 1u);
  EXPECT_FALSE(r.shortPayload());
  EXPECT_EQ(recordtest::readAll(path), header(c.language) + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Records, TextLines, ::testing::ValuesIn(lineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(TextFile, NoRecordsLeavesTheHeaderOnlyOrNothingInSpanish) {
  const tarvo::testing::LanguageGuard language;
  recordtest::TempDir dir;
  for (int lang = 0; lang < 3; ++lang) {
    setLanguageId(lang);
    std::string path = dir.file("empty-" + std::to_string(lang) + ".txt");
    RecordWriteResult r = writeTextRecords(path, ByteView(), 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(recordtest::readAll(path), header(lang)) << lang;
  }
}

TEST(TextFile, ManyRecordsInOrderEveryLineEndsWithCrLf) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  std::vector<Rec> recs;
  for (int i = 0; i < 5000; ++i) {
    Rec r = withType(i % 40);  // includes 28, 38 and 39, which give no line
    r.id = i;
    r.in = halves(i % 7, i % 5);
    recs.push_back(r);
  }
  recordtest::TempDir dir;
  std::string path = dir.file("many.txt");
  // The target already exists, so the write also has to succeed over an older file.
  recordtest::writeAll(path, "an older file");
  RecordWriteOptions o;
  o.func = 1;
  std::vector<int> rows;
  o.progress = [&](int row) { rows.push_back(row); };
  RecordWriteResult r = writeTextRecords(path, recordtest::payloadOf(recs), 5000, o);
  ASSERT_TRUE(r.ok());
  std::string text = recordtest::readAll(path);
  size_t lines = 0, bareLf = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ++lines;
      // The i == 0 test comes first so that text[i - 1] is never read before the start of the
      // text.
      bareLf += (i == 0 || text[i - 1] != '\r');
    }
  // 125 records per kind of 40; 37 kinds give a line, type 19 gives two; plus the header's two.
  EXPECT_EQ(lines, 2u + 125u * 38u);
  EXPECT_EQ(bareLf, 0u);
  ASSERT_EQ(rows.size(), 5000u);
  // Progress is called once per record, whether it gives no line, one or two. The row is the
  // record's index plus 3, so indexes 0 and 4999 report 3 and 5002.
  EXPECT_EQ(rows.front(), 3);
  EXPECT_EQ(rows.back(), 5002);
  // Record numbers run in order.
  EXPECT_LT(text.find("\n00000001|"), text.find("\n00000002|"));
  EXPECT_LT(text.find("\n00004996|"), text.find("\n00004997|"));
  EXPECT_EQ(text.find("\n00004998|"), std::string::npos);  // type 38: no line
  // Also backs the order check above: were this line missing, find would return npos, the largest
  // size_t, and that check would still pass.
  EXPECT_NE(text.find("\n00004997|"), std::string::npos);
}

TEST(TextFile, ShortPayloadWritesTheWholeRecordsReceivedOnly) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  Bytes payload = recordtest::payloadOf({withType(7), withType(8), withType(9)});
  // That leaves 92 bytes, and 92 / 36 gives two whole records. A cut payload is still a successful
  // write; only shortPayload() and the two record counts tell the caller that 10 were expected.
  payload.resize(2 * 36 + 20);  // the third record is cut off mid-way
  recordtest::TempDir dir;
  std::string path = dir.file("short.txt");
  RecordWriteResult r = writeTextRecords(path, payload, 10);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.shortPayload());
  EXPECT_EQ(r.recordsWritten, 2u);
  EXPECT_EQ(r.recordsExpected, 10u);
  std::string text = recordtest::readAll(path);
  EXPECT_NE(text.find("|CH1Out|"), std::string::npos);
  EXPECT_EQ(text.find("|CH2In|"), std::string::npos);
  // A count below the payload's records decodes only that many.
  r = writeTextRecords(path, payload, 1);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.shortPayload());
  // Comparing the whole file also shows that the second write replaced the first and did not
  // append to it.
  EXPECT_EQ(recordtest::readAll(path), header(2) + "00000001|CH1In" + kDate + "00000007|00000009" + kTail);
}

TEST(TextFile, GbkConversionRefusesWhatGbkCannotHold) {
  std::string out;
  EXPECT_TRUE(utf8ToGbk("数据可靠性", out));
  EXPECT_EQ(out, "\xCA\xFD\xBE\xDD\xBF\xC9\xBF\xBF\xD0\xD4");
  // Only the return value is checked on a refusal here, not what is left in out.
  EXPECT_FALSE(utf8ToGbk("\xF0\x9F\x98\x80", out));  // an emoji
  EXPECT_FALSE(utf8ToGbk("\xC3", out));              // a cut UTF-8 sequence
}

// Windows-1252 from UTF-8 by hand for the letters the Spanish words use (U+00A0 to U+00FF, where
// Windows-1252 and Latin-1 agree); "" for anything else, which no Spanish word may hold.
std::string latinLettersOf(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Where char is signed, a byte such as 0xC3 would be negative without the cast and pass the
    // ASCII test below.
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // Joins the low five bits of the lead byte with six from the next: C3 AD gives 0xC0 | 0x2D =
      // 0xED, the letter í.
      unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
      // Codes 0x80 to 0x9F are where Windows-1252 and Latin-1 differ, so copying the code as a
      // byte would be wrong there.
      if (code < 0xA0) return "";
      out += static_cast<char>(code);
    } else {
      return "";
    }
  }
  return out;
}

TEST(TextFile, EverySpanishWordIsWrittenInWindows1252) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(0);
  std::vector<Rec> recs;
  for (int type = 0; type < RecordTypeTable::TYPE_COUNT; ++type) recs.push_back(withType(type));
  std::string out;
  RecordWriteOptions split;
  // Splitting makes type 19 print the front and back words in place of its own, which is why the
  // word list starts with those two and skips 19.
  split.func = 1;
  ASSERT_TRUE(formatTextRecords(recordtest::payloadOf(recs), static_cast<int32_t>(recs.size()), split, out));
  std::vector<std::string> words = {RecordTypeTable::frontWord(), RecordTypeTable::backWord()};
  for (int type = 0; type < RecordTypeTable::TYPE_COUNT; ++type)
    if (RecordTypeTable::word(type) && type != 19) words.push_back(RecordTypeTable::word(type));
  int accented = 0;
  for (const std::string& w : words) {
    std::string bytes = latinLettersOf(w);
    ASSERT_FALSE(bytes.empty()) << w;
    accented += bytes != w;
    // The bars on both sides make the word fill its whole column, so a word that is merely part of
    // a longer one does not match.
    EXPECT_NE(out.find("|" + bytes + "|"), std::string::npos) << w;
  }
  EXPECT_EQ(accented, 9);  // the words with í, é or ó: 19's two and 35, 29 to 34
  EXPECT_EQ(std::count(out.begin(), out.end(), '\xC3'), 0) << "a UTF-8 lead byte in the file";
}

TEST(TextFile, Windows1252ConversionRefusesWhatItCannotHold) {
  struct Case {
    const char* utf8;
    bool converts;
    // Ignored when converts is false. In the Polish case the literal is in two pieces because a d
    // straight after \xB3 would be read as another hex digit.
    const char* bytes;
  } const cases[] = {
      {"Despu\xC3\xA9s Lugar Estad\xC3\xADsticas", true, "Despu\xE9s Lugar Estad\xEDsticas"},
      {"a\xC3\xB1o \xC2\xBF?", true, "a\xF1o \xBF?"},
      {"\xE2\x82\xAC", true, "\x80"},  // the euro sign: Windows-1252, not Latin-1
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       false, ""},                  // Polish letters it lacks: refused whole, not dropped
      {"\xE4\xB8\xAD", false, ""},  // a Chinese character
      {"\xC3", false, ""},          // a cut UTF-8 sequence
  };
  for (const Case& c : cases) {
    // A preset value shows that a refused conversion leaves the caller's string as it was, with no
    // partial result.
    std::string out = "untouched";
    EXPECT_EQ(utf8ToCp1252(c.utf8, out), c.converts) << c.utf8;
    EXPECT_EQ(out, c.converts ? c.bytes : "untouched") << c.utf8;
  }
}
