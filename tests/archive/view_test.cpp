// What the archive window and the CSV read from a store, the same cases on the SQLite file and
// on the PostgreSQL server: impossible times, any range, station statistics, and the CSV as a
// spreadsheet reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "../support/LanguageGuard.h"
#include "../support/ScriptLines.h"
#include "ArchiveBackends.h"
#include "ArchiveRecords.h"
#include "app/Texts.h"
#include "archive/ArchiveChartQuery.h"
#include "archive/ArchiveCsv.h"

using namespace tarvo;
using namespace archivetest;

namespace {

const ArchiveDevice BUS{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"};

CountRecord at(int id, int type, int year, int month, int day, int hour, int minute, int32_t in, int32_t out) {
  CountRecord r;
  r.id = id;
  r.type = static_cast<int8_t>(type);
  r.year = static_cast<int8_t>(year - 2000);
  r.month = static_cast<int8_t>(month);
  r.day = static_cast<int8_t>(day);
  r.hour = static_cast<int8_t>(hour);
  r.minute = static_cast<int8_t>(minute);
  r.second = 0;
  r.validity = 'A';
  r.inCount = in;
  r.outCount = out;
  r.latitudeHemisphere = 'N';
  r.longitudeHemisphere = 'E';
  return r;
}

// A May 2013 of boardings, and records whose clocks went wrong: the year 2127 (a clock never
// set), month 13, hour 24, minute 60, 30 April and 29 February 2013; one door record among them.
std::vector<CountRecord> logWithImpossibleTimes() {
  return {at(1, 7, 2013, 5, 7, 10, 0, 60, 0),     at(2, 8, 2013, 5, 7, 11, 0, 0, 58),
          at(3, 7, 2013, 5, 20, 8, 30, 25, 0),    at(4, 8, 2013, 5, 20, 17, 0, 0, 25),
          at(5, 7, 2127, 12, 31, 10, 0, 1000, 0), at(6, 7, 2013, 13, 7, 10, 0, 500, 0),
          at(7, 8, 2013, 5, 7, 24, 0, 0, 400),    at(8, 7, 2013, 5, 7, 10, 60, 300, 0),
          at(9, 7, 2013, 4, 31, 10, 0, 200, 0),   at(10, 7, 2013, 2, 29, 10, 0, 100, 0),
          at(11, 15, 2013, 5, 7, 10, 75, 0, 0)};
}

std::vector<CountRecord> readAllRecords(ArchiveStore& s, int64_t key) {
  std::vector<CountRecord> out;
  s.records(key, 0, 99991231, [&](const CountRecord& r) { out.push_back(r); });
  return out;
}

class View : public ::testing::TestWithParam<Backend> {
 protected:
  TestArchive archive{GetParam()};
};

}  // namespace

TEST_P(View, ImpossibleTimesStayInTheCsvAndOutOfTheChart) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  auto store = archive.open();
  const std::vector<CountRecord> log = logWithImpossibleTimes();
  ASSERT_EQ(store->store(BUS, log).added, log.size());
  const std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(readAllRecords(*store, devices[0].key).size(), log.size());

  // The default range: the latest month with a real time, not December 2127.
  EXPECT_EQ(newestPossibleDay(*store, devices), 20130520);
  EXPECT_EQ(monthAround(20130520), std::make_pair(20130501, 20130531));

  std::vector<int> impossible;
  store->impossibleRecords(devices[0].key, [&](const CountRecord& r) { impossible.push_back(r.id); });
  EXPECT_EQ(impossible, (std::vector<int>{10, 9, 8, 11, 7, 6, 5}));  // in stamp order: 10:60 before 24:00
  ImpossibleCache cache;
  ArchiveSummary month = readSummary(*store, devices, 20130501, 20130531, ChartRule{}, cache);
  EXPECT_EQ(month.totalOn, 85);
  EXPECT_EQ(month.totalOff, 83);
  EXPECT_EQ(month.kind, BinKind::Day);
  EXPECT_EQ(month.getOn[6], 60);  // 05-07: minute 60 of ten o'clock is taken back out
  EXPECT_EQ(month.impossible, 7);
  ASSERT_EQ(month.impossibleShown.size(), 7u);
  EXPECT_EQ(cache.size(), 1u);
  ArchiveSummary everything = readSummary(*store, devices, 19000101, 21271231, ChartRule{}, cache);
  EXPECT_EQ(everything.totalOn, 85);
  EXPECT_EQ(everything.totalOff, 83);

  // Every record in the CSV of the whole archive, each time as it was logged.
  recordtest::TempDir dir;
  ArchiveSelection all;
  all.devices = devices;
  EXPECT_EQ(writeArchiveCsv(*store, all, dir.file("all.csv")), log.size());
  const std::string csv = recordtest::readAll(dir.file("all.csv"));
  for (const char* time : {"2127-12-31 10:00:00", "2013-13-07 10:00:00", "2013-05-07 24:00:00", "2013-05-07 10:60:00",
                           "2013-04-31 10:00:00", "2013-02-29 10:00:00"})
    EXPECT_NE(csv.find(time), std::string::npos) << time;
}

// The back ends' SQL and possibleTime agree on every kind of impossible time, and the default
// answers (from records()) match the back ends' own.
TEST_P(View, BackEndQueriesAgreeWithTheRule) {
  auto store = archive.open();
  std::vector<CountRecord> log;
  int id = 0;
  for (int year : {1999, 2000, 2013, 2024, 2099, 2100, 2127})
    for (int month : {0, 1, 2, 4, 12, 13})
      for (int day : {0, 1, 28, 29, 30, 31, 32})
        for (auto [hour, minute] : {std::pair{0, 0}, {23, 59}, {24, 0}, {10, 60}, {-1, 5}}) {
          ++id;
          log.push_back(at(id,
                           id % 3 == 0   ? 19
                           : id % 3 == 1 ? 35
                                         : 7,
                           year, month, day, hour, minute, (id % 11 - 5) * 70001, id * 3));
        }
  store->store(BUS, log);
  const DeviceEntry d = store->devices().at(0);
  std::vector<int> sql, rule, fallback;
  store->impossibleRecords(d.key, [&](const CountRecord& r) { sql.push_back(r.id); });
  store->ArchiveStore::impossibleRecords(d.key, [&](const CountRecord& r) { fallback.push_back(r.id); });
  for (const CountRecord& r : readAllRecords(*store, d.key))
    if (!possibleTime(r)) rule.push_back(r.id);
  EXPECT_EQ(sql, rule);
  EXPECT_EQ(fallback, rule);
  EXPECT_GT(rule.size(), 100u);
  EXPECT_LT(rule.size(), log.size());
  EXPECT_EQ(store->newestPossibleDay(d.key), 20991231);
  EXPECT_EQ(store->ArchiveStore::newestPossibleDay(d.key), 20991231);

  auto key = [](const TypeHourTotal& t) {
    return std::make_tuple(t.day, t.hour, t.type, t.in, t.out, t.inHalves, t.outHalves);
  };
  for (auto [from, to] : {std::pair{0, 99991231}, {20130101, 20241231}, {20240229, 20240229}}) {
    std::vector<TypeHourTotal> a = store->stationTotals(d.key, from, to),
                               b = store->ArchiveStore::stationTotals(d.key, from, to);
    std::set<decltype(key(a[0]))> sa, sb;
    for (const TypeHourTotal& t : a) sa.insert(key(t));
    for (const TypeHourTotal& t : b) sb.insert(key(t));
    EXPECT_EQ(sa, sb) << from << ".." << to;
    EXPECT_EQ(a.size(), b.size());
    EXPECT_FALSE(a.empty());
  }
}

// A range of more than two centuries is answered at once, in months.
TEST_P(View, WholeRangeOfTwoCenturiesInMonths) {
  auto store = archive.open();
  std::vector<CountRecord> log = deviceLog(1, 2000);  // 2013-05-07 onwards
  store->store(BUS, log);
  int64_t on = 0, off = 0;
  for (const CountRecord& r : log)
    if (boardingType(r.type)) on += r.inCount, off += r.outCount;
  ImpossibleCache cache;
  struct Case {
    int from, to;
    BinKind kind;
  } cases[] = {{19000101, 21271231, BinKind::Month},
               {20000101, 20991231, BinKind::Month},
               {20120101, 20141231, BinKind::Week},
               {20130501, 20130831, BinKind::Day}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    ArchiveSummary s = readSummary(*store, store->devices(), c.from, c.to, ChartRule{0, 0, 0}, cache);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.totalOn, on);
    EXPECT_EQ(s.totalOff, off);
  }
}

// A bus that logged only station statistics one day has its boardings from them that day,
// never on top of a day with channel counts.
TEST_P(View, StationStatisticsCountOnlyOnDaysWithoutChannels) {
  auto store = archive.open();
  store->store(BUS, {at(1, 7, 2013, 5, 7, 10, 0, 60, 0), at(2, 8, 2013, 5, 7, 12, 0, 0, 60),
                     at(3, 35, 2013, 5, 7, 10, 5, (40 << 16) | 20, (30 << 16) | 30),  // a channel day: left out
                     at(4, 35, 2013, 5, 8, 9, 0, (40 << 16) | 30, (10 << 16) | 10),
                     at(5, 19, 2013, 5, 8, 18, 0, (2 << 16) | 3, 1),
                     at(6, 19, 2013, 5, 9, 2, 0, 9, 9)});  // before 03:00: the service day of 05-08
  ImpossibleCache cache;
  for (int func : {0, 1}) {
    SCOPED_TRACE(func);
    ArchiveSummary s = readSummary(*store, store->devices(), 20130507, 20130508, ChartRule{3, 50, func}, cache);
    const int64_t type19In = func == 1 ? 5 : (2 << 16) | 3, type19Out = func == 1 ? 1 : 1;
    EXPECT_EQ(s.totalOn, 60 + 70 + type19In + 9);
    EXPECT_EQ(s.totalOff, 60 + 20 + type19Out + 9);
    ASSERT_EQ(s.stationDays.size(), 1u);
    EXPECT_EQ(s.stationDays[0].day, 20130508);
    EXPECT_TRUE(s.stationDays[0].fromStations);
    ASSERT_EQ(s.suspects.size(), 1u);  // 70 + ... on against 20 + ... off
    EXPECT_EQ(s.suspects[0].day, 20130508);
    EXPECT_TRUE(s.suspects[0].fromStations);
  }
}

// The CSV as Python's csv module reads it, and as a workbook after a spreadsheet's import:
// no formula anywhere, numbers as numbers, device bytes decoded.
TEST_P(View, CsvReadBackByCsvModuleAndOpenpyxl) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  auto store = archive.open();
  // Texts as the store holds them (UTF-8; raw device bytes are decoded by the row itself, see
  // summary_test's FormulaCellsNumbersAndDeviceBytes).
  const ArchiveDevice hostile{"192.168.1.254", "=HYPERLINK(\"http://x\",\"y\")", "-2+3", "车17号\t"};
  CountRecord r = at(1, 7, 2013, 5, 7, 10, 0, -3, 12);
  r.latitude = -2230.0f;
  r.longitude = 11330.0f;
  r.speed = 31.5f;
  r.validity = '@';
  CountRecord paired = at(2, 35, 2013, 5, 7, 11, 0, (5 << 16) | 3, (2 << 16) | 1);
  store->store(hostile, {r, paired});
  recordtest::TempDir dir;
  ArchiveSelection sel;
  sel.devices = store->devices();
  writeArchiveCsv(*store, sel, dir.file("out.csv"));

  // Each "sheet" line holds a row's cells as type and value, two fields a cell.
  std::vector<tarvo::testing::ScriptLine> rows, sheet;
  bool bom = false;
  for (tarvo::testing::ScriptLine& l :
       tarvo::testing::scriptLines(TARVO_PYTHON3, TARVO_CSV_ROUNDTRIP, dir.file("out.csv"))) {
    const std::string what = l.at(0);
    l.erase(l.begin());
    if (what == "bom")
      bom = l.at(0) == "1";
    else if (what == "row")
      rows.push_back(std::move(l));
    else if (what == "sheet")
      sheet.push_back(std::move(l));
    else
      FAIL() << "unknown line from the reader: " << what;
  }
  EXPECT_TRUE(bom);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "Address");
  EXPECT_EQ(rows[1][1], "'=HYPERLINK(\"http://x\",\"y\")");
  EXPECT_EQ(rows[1][2], "'-2+3");
  EXPECT_EQ(rows[1][3], "车17号\t");
  EXPECT_EQ(rows[1][15], "'@");
  EXPECT_EQ(rows[2][8], "5(3)");
  ASSERT_EQ(sheet.size(), 3u);
  for (const auto& row : sheet) {
    ASSERT_EQ(row.size() % 2, 0u);
    for (size_t c = 0; c < row.size(); c += 2) EXPECT_NE(row[c], "f") << row[c + 1];
  }
  struct Numeric {
    size_t column;
    double value;
  } numbers[] = {{4, 1}, {5, 7}, {8, -3}, {9, 12}, {10, 113.5}, {12, -22.5}, {14, 31.5}};
  for (const Numeric& c : numbers) {
    EXPECT_EQ(sheet[1].at(2 * c.column), "n") << c.column;
    EXPECT_DOUBLE_EQ(std::stod(sheet[1].at(2 * c.column + 1)), c.value) << c.column;
  }
  EXPECT_EQ(sheet[1].at(2 * 1), "s");
  EXPECT_EQ(sheet[2].at(2 * 8), "s");  // a paired count is text
}

INSTANTIATE_TEST_SUITE_P(Backends, View, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });
