// What the archive window computes and what its CSV holds, without a database.
#include <gtest/gtest.h>

#include "app/Texts.h"
#include "archive/ArchiveCsv.h"
#include "archive/ArchiveSummary.h"
#include "archive/ArchiveTexts.h"

using namespace tarvo;

// The table pins the limit of the rule: a gap of up to a tenth of the larger count passes, a wider
// one is suspect. 100 against 90 passes, 100 against 89 does not, in either order. Two zeros pass,
// but a zero beside 5 is suspect.
TEST(ArchiveSummary, SuspectRule) {
  struct Case {
    int64_t on, off;
    bool suspect;
  } cases[] = {
      {0, 0, false},  {100, 90, false}, {100, 89, true}, {89, 100, true}, {10, 9, false},
      {10, 8, true},  {0, 5, true},     {5, 0, true},    {1000, 1000, false}, {1000, 901, false},
  };
  for (const Case& c : cases) EXPECT_EQ(suspectBalance(c.on, c.off), c.suspect) << c.on << " / " << c.off;
}

// A day is an integer in the form yyyymmdd, and parseDay answers 0 for text that is malformed or
// names no real date: a one-digit month, trailing characters, 29 February outside a leap year.
TEST(ArchiveSummary, Days) {
  struct Case {
    const char* text;
    int day;
  } cases[] = {{"2013-05-07", 20130507}, {"2024-02-29", 20240229}, {"2023-02-29", 0}, {"2013-13-01", 0},
               {"2013-5-7", 0},          {"2013-05-07x", 0},       {"", 0},           {"yesterday", 0}};
  for (const Case& c : cases) EXPECT_EQ(parseDay(c.text), c.day) << c.text;
  EXPECT_EQ(daysInRange(20130507, 20130507), 1);
  // Both ends count, so 28 February to 1 March 2013 is 2 days; a reversed range gives 0, not a
  // negative number.
  EXPECT_EQ(daysInRange(20130228, 20130301), 2);
  EXPECT_EQ(daysInRange(20130302, 20130301), 0);
  EXPECT_EQ(addDays(20131231, 1), 20140101);
  EXPECT_EQ(dayText(20130507), "2013-05-07");
}

TEST(ArchiveSummary, HoursOfAWeekAndDaysOfLongerRanges) {
  const ArchiveDevice a{"10.0.0.1", "", "", ""}, b{"10.0.0.2", "", "", ""};
  // Each entry holds day, hour, get on and get off. 20131399 is no calendar day, and its 99 must
  // reach no bar and no total.
  std::vector<DeviceHours> hours = {
      {a, {{20130507, 6, 15, 14}, {20130508, 23, 20, 10}, {20130514, 0, 7, 7}, {20131399, 5, 99, 0}}},
      {b, {{20130507, 6, 3, 0}, {20130507, 7, 1, 1}}},
  };
  // Seven days, both ends included, are still shown by hour. Hour 6 adds up both devices and gets
  // 15 + 3 = 18.
  ArchiveSummary week = summarize(hours, 20130507, 20130513);
  EXPECT_FALSE(week.byDay);
  ASSERT_EQ(week.labels.size(), 24u);
  EXPECT_EQ(week.labels[0], "00");
  EXPECT_EQ(week.labels[23], "23");
  EXPECT_EQ(week.getOn[6], 18);
  EXPECT_EQ(week.getOff[6], 14);
  EXPECT_EQ(week.getOn[23], 20);
  EXPECT_EQ(week.getOn[0], 0);  // 2013-05-14 lies outside
  EXPECT_EQ(week.totalOn, 39);
  EXPECT_EQ(week.totalOff, 25);
  // The balance is judged per device and day, and the result is ordered by day, not by input. On
  // 05-07 device a passes with 15 against 14, while b has 3 + 1 on and 0 + 1 off, so 4 against 1
  // is suspect.
  ASSERT_EQ(week.suspects.size(), 2u);
  EXPECT_EQ(week.suspects[0].day, 20130507);
  EXPECT_EQ(week.suspects[0].device, b);
  EXPECT_EQ(week.suspects[1].day, 20130508);
  EXPECT_EQ(week.suspects[1].device, a);

  // The eighth day switches to one bar per day, with zeros for days without counts. The first bar
  // is 15 + 3 + 1 = 19.
  ArchiveSummary longer = summarize(hours, 20130507, 20130514);
  EXPECT_TRUE(longer.byDay);
  ASSERT_EQ(longer.labels.size(), 8u);
  EXPECT_EQ(longer.labels[0], "05-07");
  EXPECT_EQ(longer.labels[7], "05-14");
  EXPECT_EQ(longer.getOn, (std::vector<int64_t>{19, 20, 0, 0, 0, 0, 0, 7}));
  EXPECT_EQ(longer.getOff, (std::vector<int64_t>{15, 10, 0, 0, 0, 0, 0, 7}));
}

TEST(ArchiveCsv, Rows) {
  setLanguageId(2);
  auto rec = [](int id, int type, int32_t in, int32_t out) {
    CountRecord r;
    r.id = id;
    r.type = static_cast<int8_t>(type);
    r.year = 13;
    r.month = 5;
    r.day = 7;
    r.hour = 6;
    r.minute = 5;
    r.second = 4;
    r.validity = 'A';
    r.inCount = in;
    r.outCount = out;
    // Coordinates hold degrees times 100 plus minutes: 2230.0 is 22 degrees 30 minutes, written as
    // 22.500000. A negative value keeps its sign beside the hemisphere letter.
    r.latitude = 2230.0f;
    r.longitude = -11330.0f;
    r.speed = 12.5f;
    r.latitudeHemisphere = 'N';
    r.longitudeHemisphere = 'W';
    return r;
  };
  const ArchiveDevice plain{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"};
  // A comma, quotes and a line break force the field into quotes, with inner quotes doubled; the
  // empty MAC and device ID must still leave their columns.
  const ArchiveDevice odd{"10.0.0.5", "V3,\"beta\"\nB", "", ""};
  // Zero in a character field has to become an empty column, not a NUL byte in the row.
  CountRecord noFix = rec(-5, 9, 0, 3);
  noFix.validity = 0;
  noFix.latitudeHemisphere = 0;
  // Station counts can pack two numbers, the first in the upper 16 bits: (12 << 16) | 3 prints as
  // 12(3). Type 35 is split even with func 0, but type 19 only with func 1; otherwise 4 * 65536 +
  // 6 prints as 262150. Type 28 has no name and leaves the Type column empty.
  struct Case {
    ArchiveDevice device;
    CountRecord record;
    int func;
    const char* row;
  } cases[] = {
      {plain, rec(1, 7, 12, 0), 0,
       "192.168.1.254,V3.0.10,00-1a-2b-3c-4d-5e,BUS-17,1,7,CH1In,2013-05-07 06:05:04,12,0,"
       "-113.500000,W,22.500000,N,12.500000,A\r\n"},
      {plain, rec(2, 35, (12 << 16) | 3, (1 << 16) | 5), 0,
       "192.168.1.254,V3.0.10,00-1a-2b-3c-4d-5e,BUS-17,2,35,Station Stat,2013-05-07 06:05:04,12(3),1(5),"
       "-113.500000,W,22.500000,N,12.500000,A\r\n"},
      {plain, rec(3, 19, (4 << 16) | 6, 9), 0,
       "192.168.1.254,V3.0.10,00-1a-2b-3c-4d-5e,BUS-17,3,19,Station Stat,2013-05-07 06:05:04,262150,9,"
       "-113.500000,W,22.500000,N,12.500000,A\r\n"},
      {plain, rec(3, 19, (4 << 16) | 6, 9), 1,
       "192.168.1.254,V3.0.10,00-1a-2b-3c-4d-5e,BUS-17,3,19,Station Stat,2013-05-07 06:05:04,4(6),0(9),"
       "-113.500000,W,22.500000,N,12.500000,A\r\n"},
      {odd, rec(4, 28, 1, 1), 0,
       "10.0.0.5,\"V3,\"\"beta\"\"\nB\",,,4,28,,2013-05-07 06:05:04,1,1,-113.500000,W,22.500000,N,12.500000,A\r\n"},
      {odd, noFix, 0,
       "10.0.0.5,\"V3,\"\"beta\"\"\nB\",,,-5,9,CH2In,2013-05-07 06:05:04,0,3,-113.500000,W,22.500000,,12.500000,\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(csvRow(c.device, c.record, c.func), c.row);
  EXPECT_EQ(csvHeader(),
            "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
            "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n");
  setLanguageId(0);
  // The commas in the search text make it match the whole column, not part of a longer name.
  EXPECT_NE(csvRow(plain, rec(1, 7, 1, 0), 0).find(",CH1 Enstradas,"), std::string::npos);
  // The language is shared by the whole process, so it is set back for the tests that follow.
  setLanguageId(1);
}

TEST(ArchiveTexts, ThreeLanguages) {
  struct Case {
    int lang;
    const char* entry;
    const char* button;
    const char* notUpdated;
  } cases[] = {
      {0, "Archivo de registros", "Exportar CSV", "El archivo de registros no se actualizó: why"},
      {1, "记录档案", "导出CSV", "记录档案未更新：why"},
      {2, "Records Archive", "Export CSV", "The records archive was not updated: why"},
  };
  for (const Case& c : cases) {
    setLanguageId(c.lang);
    // These two return C strings, so the characters must be compared; EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(recordsArchiveText(), c.entry);
    EXPECT_STREQ(exportCsvText(), c.button);
    EXPECT_EQ(archiveNotUpdatedText("why"), c.notUpdated);
  }
  setLanguageId(1);
}
