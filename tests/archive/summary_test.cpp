// What the archive window computes and what its CSV holds, without a database.
#include <gtest/gtest.h>

#include "../support/LanguageGuard.h"
#include "app/Config.h"
#include "app/Texts.h"
#include "archive/ArchiveChartQuery.h"
#include "archive/ArchiveCsv.h"
#include "archive/ArchiveSummary.h"
#include "archive/ArchiveTexts.h"

#include <limits>

using namespace tarvo;

// The limit is relative to the larger count and works the same in both directions: 100 against 90
// differs by exactly 10 %, which still passes, while 100 against 89 differs by 11 and is suspect.
// Two zeros must pass too, so a day without passengers is never flagged.
TEST(ArchiveSummary, SuspectRule) {
  struct Case {
    int64_t on, off;
    bool suspect;
  } cases[] = {
      {0, 0, false}, {100, 90, false}, {100, 89, true}, {89, 100, true},     {10, 9, false},
      {10, 8, true}, {0, 5, true},     {5, 0, true},    {1000, 1000, false}, {1000, 901, false},
  };
  for (const Case& c : cases) EXPECT_EQ(suspectBalance(c.on, c.off), c.suspect) << c.on << " / " << c.off;
}

// Days travel as plain integers of the form yyyymmdd, so they compare in date order but can't be
// subtracted or incremented directly; daysInRange and addDays do that. parseDay returns 0 for text
// that isn't a real date in the full ten-character form, which makes 0 the failure value and not a
// day.
TEST(ArchiveSummary, Days) {
  struct Case {
    const char* text;
    int day;
  } cases[] = {{"2013-05-07", 20130507}, {"2024-02-29", 20240229}, {"2023-02-29", 0}, {"2013-13-01", 0},
               {"2013-5-7", 0},          {"2013-05-07x", 0},       {"", 0},           {"yesterday", 0}};
  for (const Case& c : cases) EXPECT_EQ(parseDay(c.text), c.day) << c.text;
  EXPECT_EQ(daysInRange(20130507, 20130507), 1);
  // Both ends count, and 2013 has no 29 February, so 28 February to 1 March is two days. A range
  // whose end precedes its start gives 0, not a negative number.
  EXPECT_EQ(daysInRange(20130228, 20130301), 2);
  EXPECT_EQ(daysInRange(20130302, 20130301), 0);
  EXPECT_EQ(addDays(20131231, 1), 20140101);
  EXPECT_EQ(dayText(20130507), "2013-05-07");
}

TEST(ArchiveSummary, HoursOfAWeekAndDaysOfLongerRanges) {
  const ArchiveDevice a{"10.0.0.1", "", "", ""}, b{"10.0.0.2", "", "", ""};
  // The row dated 20131399 is no real day although its number lies above the range's start; its 99
  // boardings must show up in no bar and no total below.
  std::vector<DeviceHours> hours = {
      {a, {{20130507, 6, 15, 14}, {20130508, 23, 20, 10}, {20130514, 0, 7, 7}, {20131399, 5, 99, 0}}},
      {b, {{20130507, 6, 3, 0}, {20130507, 7, 1, 1}}},
  };
  const ChartRule calendarDays{0, 0, 0};  // days from midnight, any count
  // Seven days is the longest range still shown by hour of day, so the same hour of different days
  // and devices adds up in one bar: hour 6 gets 15 + 3 = 18 boardings and 14 + 0 = 14 alightings.
  ArchiveSummary week = summarize(hours, 20130507, 20130513, calendarDays);
  EXPECT_FALSE(week.byDay);
  ASSERT_EQ(week.labels.size(), 24u);
  EXPECT_EQ(week.labels[0], "00");
  EXPECT_EQ(week.labels[23], "23");
  EXPECT_EQ(week.getOn[6], 18);
  EXPECT_EQ(week.getOff[6], 14);
  EXPECT_EQ(week.getOn[23], 20);
  EXPECT_EQ(week.getOn[0], 0);  // 2013-05-14 lies outside
  // 15 + 20 from the first device and 3 + 1 from the second give 39; the alightings are 14 + 10 +
  // 0 + 1 = 25.
  EXPECT_EQ(week.totalOn, 39);
  EXPECT_EQ(week.totalOff, 25);
  // The rule is applied per device and day, not per hour or over all devices. The second device
  // has 4 on and 1 off on 05-07, the first 20 and 10 on 05-08; the first one's 15 and 14 on 05-07
  // stay within the limit. The list is ordered by day, so the second device comes first here.
  ASSERT_EQ(week.suspects.size(), 2u);
  EXPECT_EQ(week.suspects[0].day, 20130507);
  EXPECT_EQ(week.suspects[0].device, b);
  EXPECT_EQ(week.suspects[1].day, 20130508);
  EXPECT_EQ(week.suspects[1].device, a);

  // One day more switches the bars to days. Bar 0 is 05-07 with 15 + 3 + 1 = 19 boardings, and
  // days without rows keep a zero bar, so a bar's index is its distance in days from the start of
  // the range.
  ArchiveSummary longer = summarize(hours, 20130507, 20130514, calendarDays);
  EXPECT_TRUE(longer.byDay);
  ASSERT_EQ(longer.labels.size(), 8u);
  EXPECT_EQ(longer.labels[0], "05-07");
  EXPECT_EQ(longer.labels[7], "05-14");
  EXPECT_EQ(longer.getOn, (std::vector<int64_t>{19, 20, 0, 0, 0, 0, 0, 7}));
  EXPECT_EQ(longer.getOff, (std::vector<int64_t>{15, 10, 0, 0, 0, 0, 0, 7}));
}

TEST(ArchiveCsv, Rows) {
  const tarvo::testing::LanguageGuard language;
  // The Type column is translated, so the language has to be set before a row is built and
  // compared.
  setLanguageId(2);
  // The year is stored as an offset from 2000. Coordinates hold degrees times 100 plus minutes:
  // 2230 is 22 degrees 30 minutes and is written as 22.500000, and -11330 becomes -113.500000. The
  // sign comes from the number, while the hemisphere letter only fills its own column.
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
    r.latitude = 2230.0f;
    r.longitude = -11330.0f;
    r.speed = 12.5f;
    r.latitudeHemisphere = 'N';
    r.longitudeHemisphere = 'W';
    return r;
  };
  const ArchiveDevice plain{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"};
  // A comma, a quote and a line break in one field: the whole cell has to be wrapped in quotes
  // with the inner quotes doubled, and the line break stays inside it as it is.
  const ArchiveDevice odd{"10.0.0.5", "V3,\"beta\"\nB", "", ""};
  CountRecord noFix = rec(-5, 9, 0, 3);
  // A zero byte in a letter field must become an empty cell rather than a NUL character in the
  // file.
  noFix.validity = 0;
  noFix.latitudeHemisphere = 0;
  struct Case {
    ArchiveDevice device;
    CountRecord record;
    // Decides how type 19 is read. With 0 the count is one number, (4 << 16) | 6 = 262150; with 1
    // it is split into its high and low 16 bits and written as 4(6), and a plain 9 becomes 0(9).
    // Type 35 is split even with 0, and a type without a name, such as 28, leaves the Type cell
    // empty.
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
  // The header's sixteen names have to stay in the order in which csvRow writes its cells,
  // longitude before latitude.
  EXPECT_EQ(csvHeader(),
            "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
            "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n");
  setLanguageId(0);
  // Type 7, written as CH1In above, changes its name with the language. The commas in the search
  // text make sure that the name fills the whole cell.
  EXPECT_NE(csvRow(plain, rec(1, 7, 1, 0), 0).find(",CH1 Enstradas,"), std::string::npos);
}

TEST(ArchiveTexts, ThreeLanguages) {
  const tarvo::testing::LanguageGuard language;
  struct Case {
    int lang;
    const char* entry;
    const char* button;
    const char* notUpdated;
    const char* noLibpq;  // names the package to install, in the operator's language
  } cases[] = {
      {0, "Archivo de registros", "Exportar CSV", "El archivo de registros no se actualizó: why",
       "no se pudo cargar la biblioteca cliente de PostgreSQL (why); instale el paquete libpq5"},
      {1, "记录档案", "导出CSV", "记录档案未更新：why", "无法加载 PostgreSQL 客户端库（why）；请安装软件包 libpq5"},
      {2, "Records Archive", "Export CSV", "The records archive was not updated: why",
       "the PostgreSQL client library could not be loaded (why); install the package libpq5"},
  };
  // The fixed texts are compared with STREQ because EXPECT_EQ on two char pointers would compare
  // addresses. The reason passed in has to appear unchanged inside each translated sentence.
  for (const Case& c : cases) {
    setLanguageId(c.lang);
    EXPECT_STREQ(recordsArchiveText(), c.entry);
    EXPECT_STREQ(exportCsvText(), c.button);
    EXPECT_EQ(archiveNotUpdatedText("why"), c.notUpdated);
    EXPECT_EQ(libpqMissingText("why"), c.noLibpq);
  }
}

// The bars' width follows the range: hours of day up to a week, days up to six months,
// weeks up to three years, months beyond.
TEST(ArchiveSummary, BinKindByRangeLength) {
  // Weeks are counted from the range's first day, not from a fixed weekday, and each bar is
  // labelled with its first day. The 1095 days from 2013 to 2015 need 157 bars: 156 full weeks and
  // a last one of three days from 2015-12-29. A range of exactly six calendar months still has day
  // bars, whether it ends on 06-30 or 02-27; one day more gives weeks.
  struct Case {
    int from, to;
    BinKind kind;
    size_t bars;
    const char* first;
    const char* last;
  } cases[] = {
      {20130507, 20130507, BinKind::HourOfDay, 24, "00", "23"},
      {20130507, 20130513, BinKind::HourOfDay, 24, "00", "23"},
      {20130507, 20130514, BinKind::Day, 8, "05-07", "05-14"},
      {20130101, 20130630, BinKind::Day, 181, "01-01", "06-30"},
      {20130831, 20140227, BinKind::Day, 181, "08-31", "02-27"},  // six months on from the 31st: 28 February
      {20130831, 20140228, BinKind::Week, 26, "2013-08-31", "2014-02-22"},
      {20130101, 20130701, BinKind::Week, 26, "2013-01-01", "2013-06-25"},
      {20130101, 20151231, BinKind::Week, 157, "2013-01-01", "2015-12-29"},
      {20130101, 20160101, BinKind::Month, 37, "2013-01", "2016-01"},
      {19000101, 21271231, BinKind::Month, 228 * 12, "1900-01", "2127-12"},
      {20130514, 20130507, BinKind::HourOfDay, 24, "00", "23"},  // an empty range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    EXPECT_EQ(binKindFor(c.from, c.to), c.kind);
    // Without any device the bars and labels must still be complete, since they depend on the
    // range alone.
    ArchiveSummary s = summarize(std::vector<DeviceCounts>{}, c.from, c.to, ChartRule{});
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.byDay, c.kind != BinKind::HourOfDay);
    // An ASSERT, because front() and back() below are undefined on an empty vector.
    ASSERT_EQ(s.labels.size(), c.bars);
    EXPECT_EQ(s.getOn.size(), c.bars);
    EXPECT_EQ(s.labels.front(), c.first);
    EXPECT_EQ(s.labels.back(), c.last);
  }
  // When the target month is shorter, the day is cut to that month's last one: 31 August plus six
  // months is 28 February, and 31 January 2024 plus one is the leap day. Adding months may also
  // cross into the next year.
  EXPECT_EQ(addMonths(20130831, 6), 20140228);
  EXPECT_EQ(addMonths(20240131, 1), 20240229);
  EXPECT_EQ(addMonths(20131115, 2), 20140115);
}

TEST(ArchiveSummary, ServiceDayStartSetting) {
  // Failure is -1 because 0 is a valid start, midnight. Only whole hours from 0 to 23 are
  // accepted: the minutes may be left out, but if present they must be exactly two zeros, so 03:30
  // and 3:0 are both refused.
  struct Case {
    const char* text;
    int hour;
  } cases[] = {{"03:00", 3},  {"3:00", 3}, {"0", 0},    {"23:00", 23},  {"04", 4},   {"24:00", -1}, {"03:30", -1},
               {"-1:00", -1}, {"", -1},    {"3:0", -1}, {"03:00x", -1}, {"abc", -1}, {"999", -1}};
  for (const Case& c : cases) EXPECT_EQ(parseServiceDayStart(c.text), c.hour) << c.text;
}

TEST(ArchiveSummary, PossibleTimes) {
  // Besides a real calendar date and clock time, the year must lie from 2000 to 2099. A record's
  // year is a signed byte added to 2000 and can reach 2127, so a well-formed date alone isn't
  // enough.
  struct Case {
    int y, mo, d, h, mi, s;
    bool possible;
  } cases[] = {
      {2013, 5, 7, 9, 5, 3, true},   {2000, 1, 1, 0, 0, 0, true},     {2099, 12, 31, 23, 59, 59, true},
      {2024, 2, 29, 12, 0, 0, true}, {2023, 2, 29, 12, 0, 0, false},  {2013, 4, 31, 0, 0, 0, false},
      {2013, 13, 7, 9, 5, 3, false}, {2013, 0, 7, 9, 5, 3, false},    {2013, 5, 0, 9, 5, 3, false},
      {2013, 5, 7, 24, 0, 0, false}, {2013, 5, 7, 9, 60, 0, false},   {2013, 5, 7, 9, 5, 60, false},
      {2127, 5, 7, 9, 5, 3, false},  {1999, 12, 31, 23, 0, 0, false}, {2100, 1, 1, 0, 0, 0, false},
      {2013, 5, 7, -1, 5, 3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(possibleTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.possible)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

namespace {

const ArchiveDevice BUS{"192.168.1.254", "V3", "00-1a-2b-3c-4d-5e", "BUS-17"};

// The last two arguments are the sums of the high and low 16 bits of the packed counts. For one
// record holding 65536 * 4 + 6, in is 262150 and inHalves is 4 + 6 = 10; which pair is used
// depends on the type and the rule.
TypeHourTotal station(int day, int hour, int type, int64_t in, int64_t out, int64_t inHalves, int64_t outHalves) {
  return {day, hour, type, in, out, inHalves, outHalves};
}

}  // namespace

// Which days are suspect: the service day's start, the minimum count, and days that only
// station statistics tell about.
TEST(ArchiveSummary, SuspectRuleTable) {
  struct Flag {
    int day;
    bool fromStations;
    // Comparing two vectors of Flag with EXPECT_EQ needs this operator.
    bool operator==(const Flag&) const = default;
  };
  struct Case {
    const char* name;
    // In order: the hour at which a service day starts, the smallest larger count that can be
    // suspect, and the reading of type 19. With a minimum of 50, 40 against 20 passes despite the
    // big difference, while 50 against 44 is flagged: 50 meets the minimum and 6 exceeds 10 % of
    // it.
    ChartRule rule;
    // Rows carry calendar days and hours, and the service day is derived from them. With a start
    // of 3, the row at 01:00 on 05-08 joins 05-07 and gives a balanced 30 and 30; with a start of
    // 0 the same rows make two suspect days, 30 against 0 and 0 against 30.
    std::vector<HourTotal> channel;
    // Used only for service days that have no channel rows. In "only station statistics" the 500s
    // of 05-07 are ignored because channel counts exist, and 05-08 adds 70 and 20, so the totals
    // are 60 + 70 = 130 and 58 + 20 = 78.
    std::vector<TypeHourTotal> stations;
    int from, to;
    int64_t on, off;
    // stationDays lists each day filled from station statistics, suspect or not. The last row is
    // balanced at 10 and 10, so it has no suspect but still one station day.
    std::vector<Flag> suspects, stationDays;
  } cases[] = {
      {"over the minimum",
       {3, 50, 0},
       {{20130507, 10, 60, 40}},
       {},
       20130507,
       20130507,
       60,
       40,
       {{20130507, false}},
       {}},
      {"under the minimum", {3, 50, 0}, {{20130507, 10, 40, 20}}, {}, 20130507, 20130507, 40, 20, {}, {}},
      {"no minimum", {3, 0, 0}, {{20130507, 10, 40, 20}}, {}, 20130507, 20130507, 40, 20, {{20130507, false}}, {}},
      {"minimum met exactly",
       {3, 50, 0},
       {{20130507, 10, 50, 44}},
       {},
       20130507,
       20130507,
       50,
       44,
       {{20130507, false}},
       {}},
      // Boardings late at night and the alightings after midnight are one service day.
      {"night on one service day",
       {3, 0, 0},
       {{20130507, 22, 30, 0}, {20130508, 1, 0, 30}},
       {},
       20130507,
       20130507,
       30,
       30,
       {},
       {}},
      {"night split at midnight",
       {0, 0, 0},
       {{20130507, 22, 30, 0}, {20130508, 1, 0, 30}},
       {},
       20130507,
       20130508,
       30,
       30,
       {{20130507, false}, {20130508, false}},
       {}},
      // Before the start the hours belong to the day before, which lies outside the range.
      {"early hours belong to the day before",
       {3, 0, 0},
       {{20130507, 2, 80, 0}, {20130507, 5, 10, 10}},
       {},
       20130507,
       20130507,
       10,
       10,
       {},
       {}},
      {"only station statistics",
       {3, 50, 0},
       {{20130507, 10, 60, 58}},
       {station(20130508, 8, 35, 99, 99, 70, 20), station(20130507, 9, 35, 999, 999, 500, 500)},
       20130507,
       20130508,
       130,
       78,
       {{20130508, true}},
       {{20130508, true}}},
      {"type 19 read whole with Func 0",
       {3, 0, 0},
       {},
       {station(20130508, 8, 19, 65536 * 4 + 6, 10, 10, 10)},
       20130508,
       20130508,
       65536 * 4 + 6,
       10,
       {{20130508, true}},
       {{20130508, true}}},
      {"type 19 as front and back with Func 1",
       {3, 0, 1},
       {},
       {station(20130508, 8, 19, 65536 * 4 + 6, 10, 10, 10)},
       20130508,
       20130508,
       10,
       10,
       {},
       {{20130508, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveSummary s = summarize(std::vector<DeviceCounts>{{BUS, c.channel, c.stations, {}}}, c.from, c.to, c.rule);
    EXPECT_EQ(s.totalOn, c.on);
    EXPECT_EQ(s.totalOff, c.off);
    std::vector<Flag> suspects, stationDays;
    for (const SuspectDay& d : s.suspects) suspects.push_back({d.day, d.fromStations});
    for (const SuspectDay& d : s.stationDays) stationDays.push_back({d.day, d.fromStations});
    EXPECT_EQ(suspects, c.suspects);
    EXPECT_EQ(stationDays, c.stationDays);
  }
}

// Impossible records that still landed in the hour total of a real day and hour come out of
// the bars; those of no real day are in no bar at all; all are counted and shown.
TEST(ArchiveSummary, ImpossibleTimesAreLeftOutAndCounted) {
  auto rec = [](int id, int type, int year, int month, int day, int hour, int minute, int32_t in, int32_t out) {
    CountRecord r;
    r.id = id;
    r.type = static_cast<int8_t>(type);
    r.year = static_cast<int8_t>(year - 2000);
    r.month = static_cast<int8_t>(month);
    r.day = static_cast<int8_t>(day);
    r.hour = static_cast<int8_t>(hour);
    r.minute = static_cast<int8_t>(minute);
    r.inCount = in;
    r.outCount = out;
    return r;
  };
  // The tally keeps three things: the count of all impossible records, the records themselves for
  // display, and in inHours the amounts that must be subtracted from hour totals which already
  // contain them.
  ImpossibleTally tally;
  for (const CountRecord& r : {rec(1, 7, 2013, 5, 7, 10, 60, 5, 0),  // minute 60: in the 10 o'clock total
                               rec(2, 7, 2013, 13, 7, 10, 0, 9, 0), rec(3, 8, 2013, 5, 7, 24, 0, 0, 9),
                               rec(4, 7, 2127, 5, 7, 10, 0, 7, 0), rec(5, 14, 2013, 5, 7, 10, 61, 0, 0)})
    tally.add(r);
  EXPECT_EQ(tally.count, 5);
  EXPECT_EQ(tally.first.size(), 5u);
  ASSERT_EQ(tally.inHours.size(), 1u);  // a door record carries no boardings; 2127 is no year of the chart
  std::vector<HourTotal> channel = {{20130507, 10, 25, 20},
                                    {20131307, 10, 9, 0},
                                    {20130507, 24, 0, 9},
                                    {21270507, 10, 7, 0}};
  ArchiveSummary s = summarize(std::vector<DeviceCounts>{{BUS, channel, {}, tally}}, 20130501, 20130531, ChartRule{});
  // Record 1 has minute 60, yet its 5 boardings sit in the 10 o'clock total of 25, so 25 - 5 = 20
  // remain. The other channel rows have month 13, hour 24 or a date outside the range and add
  // nothing.
  EXPECT_EQ(s.totalOn, 20);
  EXPECT_EQ(s.totalOff, 20);
  EXPECT_EQ(s.getOn[6], 20);  // 05-07
  EXPECT_EQ(s.impossible, 5);
  ASSERT_EQ(s.impossibleShown.size(), 5u);
  // The records are shown in the order they were added, so index 1 is the one with month 13.
  EXPECT_EQ(s.impossibleShown[1].record.month, 13);
  EXPECT_EQ(s.impossibleShown[1].device, BUS);
  // This range does include 2127-05-07, so the dates no longer keep that row's 7 boardings out;
  // they must be dropped because the year itself is impossible. The total stays at 20.
  ArchiveSummary all = summarize(std::vector<DeviceCounts>{{BUS, channel, {}, tally}}, 19000101, 21271231, ChartRule{});
  EXPECT_EQ(all.kind, BinKind::Month);
  EXPECT_EQ(all.totalOn, 20);
}

// A CSV cell a spreadsheet would run as a formula starts with an apostrophe; numbers, also
// negative ones, stay numbers; device bytes are decoded, never passed on raw.
TEST(ArchiveCsv, FormulaCellsNumbersAndDeviceBytes) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  CountRecord r;
  r.id = -5;
  r.type = 7;
  r.year = 13, r.month = 5, r.day = 7, r.hour = 6, r.minute = 5, r.second = 4;
  // Single-letter fields come from the device as well, so they get the same treatment as text: an
  // equals sign here is written with an apostrophe in front.
  r.validity = '=';
  r.inCount = -3;
  r.outCount = 2;
  r.latitude = -2230.0f;
  r.longitude = 11330.0f;
  r.speed = -1.5f;
  r.latitudeHemisphere = '@';
  r.longitudeHemisphere = static_cast<char>(0xB1);  // half a GBK character
  // Only the first character decides: "a=1" and "1-2" stay as they are, while a leading tab or
  // carriage return also gets the apostrophe, and the carriage return needs quotes on top. The
  // literals are split before AB because A and B are hex digits and would otherwise extend the
  // escape.
  struct Case {
    ArchiveDevice device;
    const char* deviceCells;
  } cases[] = {
      {{"=1+1", "+SUM(A1)", "-2+3", "@cmd"}, "'=1+1,'+SUM(A1),'-2+3,'@cmd,"},
      {{"\t=1", "\r=1", "a=1", "1-2"}, "'\t=1,\"'\r=1\",a=1,1-2,"},
      // GBK "版本", a byte that is no GBK (U+FFFD), and GBK's own 0x80, the euro sign.
      {{"10.0.0.5", "\xB0\xE6\xB1\xBE",
        "\xFF"
        "AB",
        "BUS\x80"},
       "10.0.0.5,版本,\xEF\xBF\xBD"
       "AB,BUS€,"},
      {{"10.0.0.5", "版本 V3", "", ""}, "10.0.0.5,版本 V3,,,"},  // already UTF-8: as it is
  };
  for (const Case& c : cases) {
    // The id -5, the count -3 and the negative latitude and speed start with a minus but stay
    // bare, unlike the device text "-2+3". The lone lead byte in the longitude letter comes out as
    // U+FFFD.
    EXPECT_EQ(csvRow(c.device, r, 0),
              std::string(c.deviceCells) +
                  "-5,7,CH1In,2013-05-07 06:05:04,-3,2,113.500000,\xEF\xBF\xBD,-22.500000,'@,-1.500000,'=\r\n");
  }
  CountRecord odd = r;
  // Negative infinity prints as -inf, which starts with a minus and is no number, so the exemption
  // for numeric cells must not cover it. The second check makes sure that no bare copy is left in
  // the row.
  odd.speed = -std::numeric_limits<float>::infinity();
  odd.latitude = std::numeric_limits<float>::quiet_NaN();
  const std::string row = csvRow({"a", "", "", ""}, odd, 0);
  EXPECT_NE(row.find(",'-inf,"), std::string::npos) << row;
  EXPECT_EQ(row.find(",-inf,"), std::string::npos) << row;
}

TEST(ArchiveTexts, NewTextsInThreeLanguages) {
  const tarvo::testing::LanguageGuard language;
  struct Case {
    int lang;
    const char* grouped;
    const char* axis;
    const char* week;
    const char* impossible;
    const char* rule;
  } cases[] = {
      {0, "-1.234.567", "Pasajeros", "Pasajeros por hora del día, 7 días sumados",
       "1.234 registros con horas imposibles no están en el gráfico",
       "Días sospechosos: entradas y salidas difieren más del 10 % de la mayor, que llega al menos a 1.000; el día de "
       "servicio empieza a las 03:00"},
      {1, "-1,234,567", "乘客", "每小时乘客，7 天合计", "1,234 条时间不可能的记录未计入图表",
       "可疑日期：上下车人数相差超过较大者的10%，且较大者至少为 1,000；运营日从 03:00 开始"},
      {2, "-1,234,567", "Passengers", "Passengers per hour of day, 7 days summed",
       "1,234 records with impossible times are not in the chart",
       "Suspect days: get-on and get-off differ by more than 10 % of the larger, which is at least 1,000; a service "
       "day "
       "starts at 03:00"},
  };
  for (const Case& c : cases) {
    setLanguageId(c.lang);
    // Spanish groups digits with periods, the other two languages with commas; the sentences below
    // have to use the same grouping.
    EXPECT_EQ(groupedNumber(-1234567), c.grouped);
    EXPECT_STREQ(passengersText(), c.axis);
    EXPECT_EQ(chartTitleText(0, 7, 1), c.week);
    EXPECT_EQ(impossibleNotInChartText(1234), c.impossible);
    EXPECT_EQ(suspectRuleText(1000, 3), c.rule);
  }
  setLanguageId(2);
  // Three digits or fewer get no separator, and the sign must not count as a digit. The smallest
  // long long has no positive counterpart, so its digits can't be obtained by simply negating it.
  struct Number {
    long long n;
    const char* text;
  } numbers[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {999999, "999,999"},
                 {1000000, "1,000,000"},
                 {-5, "-5"},
                 {std::numeric_limits<long long>::min(), "-9,223,372,036,854,775,808"}};
  for (const Number& n : numbers) EXPECT_EQ(groupedNumber(n.n), n.text);
  // The arguments are the kind of bar, the number of days and the number of devices. A single day
  // drops "summed" and the plural, and the device count appears only when there is more than one.
  EXPECT_EQ(chartTitleText(0, 1, 1), "Passengers per hour of day, 1 day");
  EXPECT_EQ(chartTitleText(3, 1461, 3), "Passengers per month, 1,461 days, 3 devices");
  EXPECT_EQ(totalsText(1234567, 0), "Total: get on 1,234,567, get off 0");
  EXPECT_EQ(stationDaysText(1), "1 device day without channel counts was counted from its station statistics");
  EXPECT_EQ(stationDaysText(1200),
            "1,200 device days without channel counts were counted from their station statistics");
}

// Station statistics are read only for the service days without channel counts, and the
// morning after each of them.
TEST(ArchiveSummary, StationStatisticsAreReadForDaysWithoutChannels) {
  using Spans = std::vector<std::pair<int, int>>;
  const std::vector<HourTotal> channel = {{20130507, 10, 1, 1}, {20130509, 2, 1, 1}, {20130510, 12, 1, 1}};
  // With a start of 3 the days without counts are 05-09, 05-11 and 05-12. Each is read together
  // with the following calendar day, so the pieces 09 to 10, 11 to 12 and 12 to 13 touch and merge
  // into one span.
  EXPECT_EQ(daysWithoutChannels(channel, 20130507, 20130512, 3),
            (Spans{{20130509, 20130513}}));  // 05-09 02:00 belongs to 05-08; each day reaches into the next
  // With a start at midnight no following morning is needed: the 02:00 row counts for 05-09
  // itself, and the gaps 05-08 and 05-11 to 05-12 stay separate.
  EXPECT_EQ(daysWithoutChannels(channel, 20130507, 20130512, 0), (Spans{{20130508, 20130508}, {20130511, 20130512}}));
  EXPECT_EQ(daysWithoutChannels(channel, 20130507, 20130507, 3), Spans{});
  EXPECT_EQ(daysWithoutChannels({}, 20130507, 20130506, 3), Spans{});
  std::vector<HourTotal> everyOtherDay;
  // Fifty days with counts, from 01-01 to 04-09, leave fifty gaps of one day each. With a start of
  // 3 they merge by themselves, from 01-02 to the morning of 04-11.
  for (int i = 0; i < 100; i += 2) everyOtherDay.push_back({addDays(20130101, i), 12, 1, 1});
  EXPECT_EQ(daysWithoutChannels(everyOtherDay, 20130101, 20130410, 3), (Spans{{20130102, 20130411}}));
  // Here nothing touches, and instead of fifty spans the whole range is returned as one. A span
  // may therefore cover days that do have channel counts, such as 01-01, and callers can't take it
  // as proof that they are missing.
  EXPECT_EQ(daysWithoutChannels(everyOtherDay, 20130101, 20130410, 0), (Spans{{20130101, 20130410}}));  // 50 gaps
}
