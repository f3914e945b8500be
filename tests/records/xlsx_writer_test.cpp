/*
 * Writes workbooks with writeXlsxRecords and checks them through a Python script, whose output
 * lines readBack turns into a Sheet. The parameterised Workbook test sends one set of sample
 * records through three languages and compares layout, texts, number cells and formatting. The
 * other tests cover empty and short payloads and extreme floats, and call xlsxRowTexts and
 * xlsxPlainNumber directly. The language is state shared by the whole process, so a test that
 * compares worded cells sets it before writing and holds a LanguageGuard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "records/XlsxRecordWriter.h"
#include "RecordBytes.h"
#include "TempDir.h"
#include "../support/ScriptLines.h"

using namespace tarvo;
using recordtest::halves;
using recordtest::Rec;

namespace {

// What openpyxl reads back from the file.
struct Cell {
  std::string kind;  // "number", "text" or "empty"
  bool wrap = false;
  std::string h, vert, shown;
};
struct Sheet {
  std::vector<std::string> sheets, merged;
  std::map<std::string, double> widths;
  size_t maxRow = 0, maxColumn = 0;
  // Keyed by row and column, both counted from 1. Row 1 is the title, row 2 the headings, and
  // record i (from 0) is in row 3 + i.
  std::map<std::pair<size_t, size_t>, Cell> cells;
};

// The first field of a line says what the line describes. A line with the fields cell, 3, 1,
// number, 1, center, center, 7 becomes cells[{3, 1}] with wrap set and "7" shown. An unknown first
// field throws, so a change in the script's output cannot quietly drop part of the sheet.
Sheet readBack(const std::string& path) {
  Sheet s;
  for (const tarvo::testing::ScriptLine& l : tarvo::testing::scriptLines(TARVO_PYTHON3, TARVO_READ_XLSX, path)) {
    const std::string& what = l.at(0);
    if (what == "sheet")
      s.sheets.push_back(l.at(1));
    else if (what == "merged")
      s.merged.push_back(l.at(1));
    else if (what == "width")
      s.widths[l.at(1)] = std::stod(l.at(2));
    else if (what == "size")
      s.maxRow = std::stoul(l.at(1)), s.maxColumn = std::stoul(l.at(2));
    else if (what == "cell")
      s.cells[{std::stoul(l.at(1)), std::stoul(l.at(2))}] = Cell{l.at(3), l.at(4) == "1", l.at(5), l.at(6), l.at(7)};
    else
      throw std::runtime_error("unknown line from the reader: " + what);
  }
  return s;
}

// The width Excel stores for a width typed in characters (what its ColumnWidth set does too).
double storedWidth(double chars) { return std::floor((chars * 7 + 5) / 7 * 256) / 256; }

// at() throws for a cell the script did not report, so a missing cell fails the test. A cell
// reported as empty gives "<empty>", which keeps it apart from a text cell without characters.
std::string cell(const Sheet& sheet, size_t row, size_t column) {
  const Cell& c = sheet.cells.at({row, column});
  return c.kind == "empty" ? "<empty>" : c.shown;
}

bool holdsNumber(const Sheet& sheet, size_t row, size_t column) {
  return sheet.cells.at({row, column}).kind == "number";
}

struct LanguageTexts {
  int language;
  const char* sheet;
  const char* title;
  // Needs 12 entries, because the layout test reads headings[0] to headings[11].
  std::vector<std::string> headings;
  const char* reliable;
  const char* uncertain;
  const char* label0;
};

// Ids 0, 1 and 2 are Spanish, Chinese and English. The texts are compared exactly, so one accent
// more or less fails the test.
const LanguageTexts kLanguages[] = {
    {0,
     "Historial de conteo",
     "Estadisticas sobre el numero de datos de la grabacion",
     {"Indice metido", "Número de registro", "Fecha", "Entrada", "Salida", "Suma", "Longitud", "Longitud direccion",
      "Latitud", "Latitud direccion", "Velocidad(km/h)", "Fiabilidad"},
     "Confiabilidad",
     "Incertidumbre",
     "Arranque del sistema"},
    {1,
     "记录数据",
     "人数统计记录数据",
     {"记录编号", "记录类型", "记录时间", "进入人数", "出去人数", "总人数", "经度", "经度方向", "纬度", "纬度方向",
      "速度(km/h)", "数据可靠性"},
     "可靠",
     "不可靠",
     "系统启动"},
    {2,
     "Record",
     "Statistics on the number of recording data",
     {"Record Index", "Record Type", "Date", "In", "Out", "Sum", "Longitude", "Longitude Direction", "Latitude",
      "Latitude Direction", "Speed(km/h)", "Reliability"},
     "Trustiness",
     "Uncertainty",
     "System Startup"},
};

// The order of the records fixes their rows, and the checks on rows 3 to 7 of the layout test rely
// on it. Add new samples at the end, and extend the expected progress rows with them.
std::vector<Rec> sampleRecords() {
  std::vector<Rec> v;
  Rec plain;  // type 0, in 7 out 9: the sum is 0, not -2
  v.push_back(plain);
  Rec paired;
  paired.type = 35;
  paired.in = halves(12, 3);
  paired.out = halves(1, 5);
  v.push_back(paired);
  Rec station;
  station.type = 19;
  station.in = halves(4, 6);
  station.out = halves(1, 9);
  v.push_back(station);
  Rec unused;
  unused.type = 28;
  unused.id = -5;
  unused.lonH = 0;
  unused.validity = 'V';
  // Degrees and minutes run together: 959.5 is 9 degrees and 59.5 minutes, 59.5 / 60 = 0.991667,
  // so the cell shows 9.991667 with the sign kept.
  unused.lat = -959.5f;
  v.push_back(unused);
  Rec big;
  big.type = 4;
  big.in = 100;
  big.out = 40;
  big.speed = 0.1f;
  v.push_back(big);
  return v;
}

class Workbook : public ::testing::TestWithParam<LanguageTexts> {
 protected:
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
};

}  // namespace

TEST_P(Workbook, LayoutTextsAndFormatsReadBack) {
  const LanguageTexts& L = GetParam();
  setLanguageId(L.language);
  recordtest::TempDir dir;
  std::string path = dir.file("records.xlsx");
  std::vector<Rec> recs = sampleRecords();
  RecordWriteOptions o;
  // With func 1 a record of type 19 shows its counts as front and back halves. Without it the same
  // packed value appears as one number, as the short payload test checks.
  o.func = 1;
  std::vector<int> rows;
  o.progress = [&](int r) { rows.push_back(r); };
  RecordWriteResult r = writeXlsxRecords(path, recordtest::payloadOf(recs), static_cast<int32_t>(recs.size()), o);
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(r.recordsWritten, recs.size());
  // Progress reports sheet rows, not record indexes, so five records give 3 to 7.
  EXPECT_EQ(rows, (std::vector<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"records.xlsx"});  // no temporary left behind

  Sheet s = readBack(path);
  EXPECT_EQ(s.sheets, std::vector<std::string>{L.sheet});
  EXPECT_EQ(s.merged, std::vector<std::string>{"A1:L1"});
  const double widths[12] = {10, 20, 30, 10, 10, 10, 10, 5, 10, 5, 10, 10};
  for (int c = 0; c < 12; ++c) {
    std::string letter(1, static_cast<char>('A' + c));
    ASSERT_EQ(s.widths.count(letter), 1u) << letter;
    // The stored width is larger than the typed one: for 10, (10 * 7 + 5) / 7 * 256 = 2742.86, cut
    // to 2742, and 2742 / 256 = 10.7109375.
    EXPECT_DOUBLE_EQ(s.widths.at(letter), storedWidth(widths[c])) << letter;
  }
  EXPECT_EQ(s.maxRow, 2 + recs.size());
  EXPECT_EQ(s.maxColumn, 12u);
  // Empty cells must be present too: 7 rows by 12 columns make 84 entries, among them the empty
  // direction cell in row 6.
  EXPECT_EQ(s.cells.size(), s.maxRow * s.maxColumn);

  EXPECT_EQ(cell(s, 1, 1), L.title);
  for (size_t c = 1; c <= 12; ++c) EXPECT_EQ(cell(s, 2, c), L.headings[c - 1]) << c;

  // The line breaks at the end belong to the cell texts. Columns 7 and 9 hold degrees with such a
  // break and stay text, while the speed in column 11 has none and becomes a number.
  const std::vector<std::string> plain = {"1",          L.label0,    "2013-05-07 09:05:03\n",
                                          "7",          "9",         "0",
                                          "1.337500\n", "E\n",       "9.991667\n",
                                          "N\n",        "32.500000", L.reliable};
  for (size_t c = 1; c <= 12; ++c) EXPECT_EQ(cell(s, 3, c), plain[c - 1]) << "plain column " << c;
  EXPECT_EQ(cell(s, 4, 4), "12(3)");
  EXPECT_EQ(cell(s, 4, 5), "1(5)");
  EXPECT_EQ(cell(s, 4, 6), "0");  // 3 - 5 is negative
  EXPECT_EQ(cell(s, 5, 4), "FrontIn-4 BackiN-6");
  EXPECT_EQ(cell(s, 5, 5), "FrontOut-1 BackOut-9");
  // Each half is subtracted on its own and stops at zero: 4 - 1 = 3 in front, 6 - 9 = -3 shown as
  // 0 at the back.
  EXPECT_EQ(cell(s, 5, 6), "FrontTotal-3 BackTotal-0");
  // A type without a name still fills its row; the type cell shows the code.
  EXPECT_EQ(cell(s, 6, 1), "-5");
  EXPECT_EQ(cell(s, 6, 2), "28");
  EXPECT_EQ(cell(s, 6, 8), "<empty>");  // a zero hemisphere byte ends the text
  EXPECT_EQ(cell(s, 6, 9), "-9.991667\n");
  EXPECT_EQ(cell(s, 6, 12), L.uncertain);
  EXPECT_EQ(cell(s, 7, 6), "60");
  EXPECT_EQ(cell(s, 7, 11), "0.100000");
  // Type 4 is "ACC OFF" in the sheet, not the text file's word.
  EXPECT_EQ(cell(s, 7, 2), L.language == 1 ? "ACC关机" : "ACC OFF");

  // What is a plain number is held as one (and shows the digits above); the rest stays text.
  const std::vector<size_t> numberColumns = {1, 4, 5, 6, 11};
  // Checks both directions: a listed column must hold a number, and a column not listed must not.
  for (size_t c = 1; c <= 12; ++c)
    EXPECT_EQ(holdsNumber(s, 3, c), std::count(numberColumns.begin(), numberColumns.end(), c) == 1) << c;
  EXPECT_FALSE(holdsNumber(s, 1, 1));
  EXPECT_FALSE(holdsNumber(s, 4, 4));  // 12(3)
  EXPECT_TRUE(holdsNumber(s, 4, 6));
  for (size_t c : {4, 5, 6}) EXPECT_FALSE(holdsNumber(s, 5, c)) << c;
  EXPECT_TRUE(holdsNumber(s, 6, 1));  // -5
  EXPECT_TRUE(holdsNumber(s, 7, 11));

  // The whole used range wraps and is centred both ways.
  for (const auto& [at, f] : s.cells) {
    EXPECT_TRUE(f.wrap) << at.first << "," << at.second;
    EXPECT_EQ(f.h, "center") << at.first << "," << at.second;
    EXPECT_EQ(f.vert, "center") << at.first << "," << at.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, Workbook, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageTexts>& i) {
                           return std::string(i.param.language == 0 ? "es" : i.param.language == 1 ? "zh" : "en");
                         });

TEST(WorkbookFile, NoRecordsGivesTitleAndHeadingsOnly) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  recordtest::TempDir dir;
  std::string path = dir.file("empty.xlsx");
  RecordWriteResult r = writeXlsxRecords(path, ByteView(), 0);
  ASSERT_TRUE(r.ok()) << r.detail;
  Sheet s = readBack(path);
  EXPECT_EQ(s.maxRow, 2u);
  EXPECT_EQ(cell(s, 2, 12), "Reliability");
}

TEST(WorkbookFile, WithoutSplitStationCountsAreSingleAndShortPayloadStops) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  Rec station;
  station.type = 19;
  station.in = halves(4, 6);
  station.out = halves(0, 1);
  Bytes payload = recordtest::payloadOf({station, station, station});
  // A record takes 36 bytes, so 107 bytes are one short of a third record, while the caller claims
  // 40. The two whole records are written, and the result is still ok but has shortPayload set.
  payload.resize(2 * 36 + 35);
  recordtest::TempDir dir;
  std::string path = dir.file("short.xlsx");
  RecordWriteResult r = writeXlsxRecords(path, payload, 40);
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_TRUE(r.shortPayload());
  EXPECT_EQ(r.recordsWritten, 2u);
  Sheet s = readBack(path);
  EXPECT_EQ(s.maxRow, 4u);
  EXPECT_EQ(cell(s, 3, 2), "Station Stat");
  // The first half sits in the upper 16 bits: halves(4, 6) is 4 * 65536 + 6 = 262150. halves(0, 1)
  // is 1, which leaves a sum of 262149.
  EXPECT_EQ(cell(s, 3, 4), "262150");
  EXPECT_EQ(cell(s, 3, 5), "1");
  EXPECT_EQ(cell(s, 3, 6), "262149");
}

TEST(WorkbookFile, APositionThatIsNoPlaceShowsAsPrintfPrintsIt) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Infinity and NaN are spelled as glibc's printf spells them, including the sign of a negative
  // NaN. 1e20 and 9.5e18 are above the largest signed 64-bit integer, about 9.22e18, so code that
  // took the raw value through such an integer could not be relied on for these texts.
  struct Case {
    float lon, lat;
    const char* lonCell;
    const char* latCell;
  } const cases[] = {
      {inf, nan, "inf\n", "nan\n"},
      {-inf, -nan, "-inf\n", "-nan\n"},
      // The workbook keeps double precision: the degrees of the float as they are.
      {1e20f, -3e38f, "1000000020040877312.000000\n", "-3000000005497756017508196500641939456.000000\n"},
      {9.5e18f, 959.5f, "95000003663101952.000000\n", "9.991667\n"},
  };
  std::vector<Rec> recs;
  for (const Case& c : cases) {
    Rec r;
    r.lon = c.lon;
    r.lat = c.lat;
    recs.push_back(r);
  }
  recordtest::TempDir dir;
  std::string path = dir.file("places.xlsx");
  ASSERT_TRUE(writeXlsxRecords(path, recordtest::payloadOf(recs), static_cast<int32_t>(recs.size())).ok());
  Sheet s = readBack(path);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cell(s, 3 + i, 7), cases[i].lonCell) << i;
    EXPECT_EQ(cell(s, 3 + i, 9), cases[i].latCell) << i;
    EXPECT_FALSE(holdsNumber(s, 3 + i, 7)) << i;
  }
}

TEST(WorkbookFile, RowTextsOfOneRecord) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(0);
  Rec r;
  r.lonH = 0xC3;  // not a letter a sheet can hold as it is
  XlsxRowTexts t = xlsxRowTexts(recordtest::bytesOf(r), 0);
  // cells counts from 0, so cells[7] is sheet column 8, the longitude direction, and cells[11] is
  // column 12.
  EXPECT_EQ(t.cells[7], "?\n");
  EXPECT_EQ(t.cells[11], "Confiabilidad");
}

// A text counts as a number only if a sheet can show it again digit for digit. decimals is the
// number of digits after the point, so "32.500000" gives 32.5 with 6 and keeps its zeros on
// display.
TEST(WorkbookFile, PlainNumbersAreTakenAsASpreadsheetTakesThem) {
  struct Case {
    const char* text;
    bool number;
    double value;
    int decimals;
  } cases[] = {
      {"7", true, 7, 0},
      {"0", true, 0, 0},
      {"-5", true, -5, 0},
      {"-2147483648", true, -2147483648.0, 0},
      {"32.500000", true, 32.5, 6},
      {"0.100000", true, 0.1, 6},
      {"0.5", true, 0.5, 1},
      {"123456789012345", true, 123456789012345.0, 0},  // 15 digits: shown as they are
      {"1234567890123456", false, 0, 0},                // a sheet would change the last digit
      {"1000000000000000019884624838656.000000", false, 0, 0},
      {"0.000000", true, 0, 6},
      {"-0.000000", false, 0, 0},  // would show without its sign
      {"-0", false, 0, 0},
      {"007", false, 0, 0},  // would lose its zeros
      {"1.", false, 0, 0},
      {".5", false, 0, 0},
      {"-", false, 0, 0},
      {"1e5", false, 0, 0},
      {"nan", false, 0, 0},
      {"12(3)", false, 0, 0},
      {"1.337500\n", false, 0, 0},
      {" 7", false, 0, 0},
      {"FrontIn-4 BackiN-6", false, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects -1 in either variable, so a function that accepts a text without setting its
    // outputs fails here.
    double value = -1;
    int decimals = -1;
    EXPECT_EQ(xlsxPlainNumber(c.text, value, decimals), c.number) << c.text;
    // The outputs matter only for accepted texts; the zeros in the refused rows are not compared.
    if (!c.number) continue;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(decimals, c.decimals) << c.text;
  }
}

TEST(WorkbookFile, ASpeedTooLongForASheetStaysText) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  Rec fast;
  // Printed with "%f" this has 31 digits before the point, far above the 15 that xlsxPlainNumber
  // accepts.
  fast.speed = 1e30f;
  recordtest::TempDir dir;
  std::string path = dir.file("fast.xlsx");
  ASSERT_TRUE(writeXlsxRecords(path, recordtest::payloadOf({fast}), 1).ok());
  Sheet s = readBack(path);
  EXPECT_EQ(cell(s, 3, 11), "1000000015047466219876688855040.000000");  // the float 1e30 as "%f" prints it
  EXPECT_FALSE(holdsNumber(s, 3, 11));
  // One cell kept as text does not change how the rest of its row is held.
  EXPECT_TRUE(holdsNumber(s, 3, 4));
}
