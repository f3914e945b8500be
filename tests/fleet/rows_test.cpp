// The rows of the depot window and the texts of its download, without a window.
#include <gtest/gtest.h>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "fleet/FleetRows.h"
#include "fleet/RecordBatch.h"

using namespace tarvo;

namespace {

// Takes the calendar fields as people write them and shifts the two that std::tm counts
// differently: year from 1900, month from 0. So at(2026, 3, 1, ...) holds tm_year 126 and tm_mon
// 2. Nothing is normalised, and weekday, day of year and the DST flag stay 0.
std::tm at(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

// Ages are counted back from the test's fixed "now", so a case reads the same whenever it runs.
// The two sentinels differ: -1 leaves the row without a last reply, INT32_MIN leaves it without a
// device clock.
struct RowCase {
  const char* name;
  bool linkUp;
  int64_t lastReplyAgoMs;  // -1: never
  int clockAheadS;         // device clock ahead of the PC at the reply; INT32_MIN: no clock yet
  int64_t clockAgeMs;      // since the clock came
  const char* offset;
  bool silent, clockOff;
  const char* attention;
  const char* lastReply;
};

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, OffsetAndStandingOut) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  const RowCase& c = GetParam();
  // Half a minute before midnight, so a clock only 31 s ahead already shows another date.
  const std::tm pc = at(2026, 3, 1, 23, 59, 30);
  const int64_t now = 1000000;
  SlotFacts f;
  f.slot = 3;
  f.address = "10.0.0.7";
  f.linkUp = c.linkUp;
  // 0 is the stored form of "never replied", so "now" must be larger than every age in the cases,
  // or a real reply would read as none.
  f.lastReplyMs = c.lastReplyAgoMs < 0 ? 0 : now - c.lastReplyAgoMs;
  f.drops = 2;
  if (c.clockAheadS != INT32_MIN) {
    // Across a day and a month boundary: the offset is whole seconds, not fields.
    int64_t s = 23 * 3600 + 59 * 60 + 30 + c.clockAheadS;
    f.view.hasClock = true;
    // With 61 s ahead, s is 86370 + 61 = 86431: day 2, 00:00:31. With 3600 s behind it is 82770:
    // day 1, 22:59:30. An offset below -86370 would make s negative, and division and remainder
    // would then give negative fields. The weekday stays 1 whatever the day.
    f.view.clock = DeviceClock{2026,
                               3,
                               1 + static_cast<int>(s / 86400),
                               1,
                               static_cast<int>(s % 86400 / 3600),
                               static_cast<int>(s % 3600 / 60),
                               static_cast<int>(s % 60)};
    // The device clock is taken to have run on since it was read: 5 s ahead, read 2600 ms ago, is
    // 7.6 s against the PC's present time and must show as 8, so the fraction is not simply cut
    // off.
    f.view.clockAtMs = now - c.clockAgeMs;
  }
  FleetRow r = makeFleetRow(f, pc, now);
  EXPECT_EQ(r.cells[COL_OFFSET], c.offset);
  EXPECT_EQ(r.silent, c.silent);
  EXPECT_EQ(r.clockOff, c.clockOff);
  EXPECT_EQ(r.standsOut(), c.silent || c.clockOff);
  EXPECT_EQ(r.cells[COL_ATTENTION], c.attention);
  EXPECT_EQ(r.cells[COL_LAST_REPLY], c.lastReply);
  EXPECT_EQ(r.cells[COL_DROPS], "2");
  EXPECT_EQ(r.cells[COL_ADDRESS], "10.0.0.7");
  EXPECT_EQ(r.sortKey[COL_ADDRESS], (10ll << 24) | 7);
}

// The pairs around each limit pin it: an offset of 60 s passes and 61 does not, in either
// direction as Behind shows; 3000 ms without a reply passes and 4000 does not. A link that is down
// counts as silent even 100 ms after a reply. The last reply is cut to whole seconds, so 900 ms
// shows 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rows,
    ::testing::Values(RowCase{"Fresh", true, 200, 0, 0, "0", false, false, "", "0"},
                      RowCase{"ClockMovesOnSinceRead", true, 200, 5, 2600, "8", false, false, "", "0"},
                      RowCase{"SixtyIsStillFine", true, 900, 60, 0, "60", false, false, "", "0"},
                      RowCase{"AheadPastMidnight", true, 900, 61, 0, "61", false, true, "Clock off", "0"},
                      RowCase{"Behind", true, 900, -3600, 0, "-3600", false, true, "Clock off", "0"},
                      RowCase{"SilentForFourSeconds", true, 4000, 0, 4000, "4", true, false, "Not answering", "4"},
                      RowCase{"ThreeSecondsIsNotYetSilent", true, 3000, 0, 0, "0", false, false, "", "3"},
                      RowCase{"LinkDown", false, 100, 0, 0, "0", true, false, "Not answering", "0"},
                      RowCase{"NeverAnswered", true, -1, INT32_MIN, 0, "-", true, false, "Not answering", "-"},
                      RowCase{"BothAtOnce", false, -1, 120, 0, "120", true, true, "Not answering; Clock off", "-"}),
    [](const ::testing::TestParamInfo<RowCase>& i) { return std::string(i.param.name); });

struct CalendarCase {
  const char* name;
  DeviceClock device;  // year, month, day, day of week, hour, minute, second
  std::tm pc;
  // Seconds of the device clock minus the PC clock, so positive means the device is ahead.
  int64_t offset;
};

class ClockCalendar : public ::testing::TestWithParam<CalendarCase> {};

// Leap years, the turn of a year and fields out of range, which a device clock may send and
// which carry over into the next field as timegm carries them.
TEST_P(ClockCalendar, OffsetCountsTheDaysBetween) {
  const CalendarCase& c = GetParam();
  EXPECT_EQ(clockOffsetSeconds(c.device, 0, c.pc), c.offset);
}

// 2000 has a 29 February and 2100 has none, hence two days against one from 28 February to 1
// March. FarApart is one more than a signed 32-bit integer holds, so the result must be 64 bits
// wide. Month 0 is December of the year before, and month -12 of 2024 lies twelve months earlier
// still, December 2022.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClockCalendar,
    ::testing::Values(CalendarCase{"LeapDay", {2024, 3, 1, 0, 0, 0, 0}, at(2024, 2, 29, 23, 59, 59), 1},
                      CalendarCase{"NoLeapDay", {2023, 3, 1, 0, 0, 0, 0}, at(2023, 2, 28, 23, 59, 59), 1},
                      CalendarCase{"LeapCentury", {2000, 3, 1, 0, 0, 0, 0}, at(2000, 2, 28, 0, 0, 0), 2 * 86400},
                      CalendarCase{"CommonCentury", {2100, 3, 1, 0, 0, 0, 0}, at(2100, 2, 28, 0, 0, 0), 86400},
                      CalendarCase{"NewYear", {2024, 1, 1, 0, 0, 0, 0}, at(2023, 12, 31, 23, 0, 0), 3600},
                      CalendarCase{"BeforeTheEpoch", {1969, 12, 31, 0, 23, 59, 59}, at(1970, 1, 1, 0, 0, 0), -1},
                      CalendarCase{"FarApart", {2038, 1, 19, 0, 3, 14, 8}, at(1970, 1, 1, 0, 0, 0), 2147483648},
                      CalendarCase{"MonthThirteen", {2023, 13, 1, 0, 0, 0, 0}, at(2024, 1, 1, 0, 0, 0), 0},
                      CalendarCase{"MonthZero", {2024, 0, 1, 0, 0, 0, 0}, at(2023, 12, 1, 0, 0, 0), 0},
                      CalendarCase{"MonthMinusTwelve", {2024, -12, 1, 0, 0, 0, 0}, at(2022, 12, 1, 0, 0, 0), 0},
                      CalendarCase{"DayZero", {2024, 3, 0, 0, 0, 0, 0}, at(2024, 2, 29, 0, 0, 0), 0},
                      CalendarCase{"FebruaryThirtieth", {2023, 2, 30, 0, 0, 0, 0}, at(2023, 3, 2, 0, 0, 0), 0},
                      CalendarCase{"HourTwentyFour", {2024, 12, 31, 0, 24, 0, 0}, at(2025, 1, 1, 0, 0, 0), 0}),
    [](const ::testing::TestParamInfo<CalendarCase>& i) { return std::string(i.param.name); });

TEST(Rows, DoorsAndCountsAreTotalsOfTheFourDoors) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  SlotFacts f;
  f.linkUp = true;
  f.lastReplyMs = 1;
  f.view.hasDoors = true;
  // The lowest bit is the first door, so 0101 reads "on off on off"; taken from the other end it
  // would read "off on off on".
  f.view.doors.doorBits = 0b0101;
  for (int d = 0; d < 4; ++d) {
    // The sum is 4 * 60000 + 0 + 1 + 2 + 3 = 240006, which a 16-bit total would wrap.
    f.view.doors.getOn[d] = static_cast<uint16_t>(60000 + d);  // totals beyond 16 bits
    f.view.doors.getOff[d] = static_cast<uint16_t>(d);
  }
  f.view.hasRecords = true;
  f.view.records = 1234;
  f.view.firmware = "X 1.0";
  f.view.statusText = "Connected Device";
  FleetRow r = makeFleetRow(f, at(2026, 1, 1, 0, 0, 0), 2);
  EXPECT_EQ(r.cells[COL_DOORS], "on off on off");
  EXPECT_EQ(r.cells[COL_GET_ON], "240006");
  EXPECT_EQ(r.cells[COL_GET_OFF], "6");
  EXPECT_EQ(r.cells[COL_RECORDS], "1234");
  EXPECT_EQ(r.cells[COL_FIRMWARE], "X 1.0");
  EXPECT_EQ(r.cells[COL_STATUS], "Connected Device");
  EXPECT_EQ(r.cells[COL_CLOCK], "-");

  // Facts with nothing received yet: unknown values must show "-", never a 0 that looks like a
  // real count.
  SlotFacts none;
  FleetRow u = makeFleetRow(none, at(2026, 1, 1, 0, 0, 0), 2);
  for (int c : {COL_FIRMWARE, COL_CLOCK, COL_OFFSET, COL_RECORDS, COL_DOORS, COL_GET_ON, COL_GET_OFF, COL_LAST_REPLY})
    EXPECT_EQ(u.cells[c], "-") << c;
  EXPECT_LT(u.sortKey[COL_RECORDS], 0);  // nothing known sorts before a count of 0
}

struct TextCase {
  int language;
  const char* summary;
  const char* written;
  const char* failed;
  const char* notConnected;
};

class BatchTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(BatchTexts, SummaryAndRowStatesInEachLanguage) {
  const tarvo::testing::LanguageGuard language;
  const TextCase& c = GetParam();
  setLanguageId(c.language);
  RecordBatch batch("/tmp/x", 0, 0, at(2026, 3, 5, 7, 8, 9));
  // None of the three has a link to ask, whatever its last flag says, so the batch is finished as
  // soon as start returns, with no reply to wait for.
  batch.start({{0, "127.0.0.1", nullptr, false}, {1, "127.0.0.2", nullptr, false}, {2, "127.0.0.3", nullptr, true}});
  EXPECT_TRUE(batch.finished());
  RecordBatch::Summary s = batch.summary();
  EXPECT_EQ(s.notConnected, 3);
  EXPECT_EQ(s.written + s.failed, 0);
  EXPECT_EQ(batch.summaryText(), c.summary);
  // One status is reused on purpose of the checks below: the 60 records are still set when the
  // state becomes Failed, and the reason is still set at NotConnected, yet neither may show in
  // those texts.
  JobStatus j;
  j.state = JobState::Written;
  j.records = 60;
  EXPECT_EQ(jobText(j), c.written);
  j.state = JobState::Failed;
  j.reason = "x";
  EXPECT_EQ(jobText(j), c.failed);
  j.state = JobState::NotConnected;
  EXPECT_EQ(jobText(j), c.notConnected);
  // The path is filled in even for a device that was never asked, so a path alone does not mean
  // that a file exists.
  EXPECT_EQ(batch.statuses()[1].path, "/tmp/x/Records-127.0.0.2-2026-3-5-7-8-9.txt");
}

// Language 0 is Spanish, 1 Chinese and 2 English. The folder stands on the summary's second line,
// untranslated.
INSTANTIATE_TEST_SUITE_P(Languages, BatchTexts,
                         ::testing::Values(TextCase{2, "0 written, 0 failed, 3 not connected\n/tmp/x",
                                                    "written, 60 records", "failed: x", "not connected"},
                                           TextCase{0, "0 escritos, 0 fallidos, 3 sin conexión\n/tmp/x",
                                                    "escrito, 60 registros", "falló: x", "no conectado"},
                                           TextCase{1, "已写入 0 个，失败 0 个，未连接 3 个\n/tmp/x",
                                                    "已写入 60 条记录", "失败：x", "未连接"}));

// Other tests build the expected file name from the same unpadded fields, so padding would break
// them too. The last argument picks the extension: false gives txt, true xlsx.
TEST(BatchTexts, FileNamesHaveNoLeadingZeros) {
  EXPECT_EQ(batchFileName("192.168.1.254", at(2026, 1, 2, 3, 4, 5), false), "Records-192.168.1.254-2026-1-2-3-4-5.txt");
  EXPECT_EQ(batchFileName("10.0.0.5", at(2027, 12, 31, 23, 59, 58), true), "Records-10.0.0.5-2027-12-31-23-59-58.xlsx");
}

}  // namespace
