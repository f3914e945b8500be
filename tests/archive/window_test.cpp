// The archive window against an archive with known records; its menu entry; the command-line export.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QElapsedTimer>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include "../support/LanguageGuard.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "../records/TempDir.h"
#include "../support/PrivateClient.h"
#include "app/ui/AccessKeys.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/Texts.h"
#include "archive/ui/ArchiveBarChart.h"
#include "archive/ui/ArchiveWindow.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"

using namespace tarvo;

namespace {

// The comma and quotes in the firmware make the CSV writer quote the field and double the inner
// quotes: it is written as "V3.0,""x""". With a MAC and a device ID this entry counts as
// identified.
const ArchiveDevice BUS_A{"192.168.1.254", "V3.0,\"x\"", "00-1a-2b-3c-4d-5e", "BUS-17"};
// With MAC and device ID both empty this entry is the unidentified one: the suspect list writes
// "(not identified)" after its address, and the CSV leaves those two columns empty.
const ArchiveDevice BUS_B{"192.168.1.30", "V2.9", "", ""};

// Builds a record of May 2013. The ID doubles as the minute, so it has to stay within 0 to 59 for
// the time to be a real one, and records of the same hour differ in time: rec(3, 7, 7, 7, 5, 0) is
// logged at 07:03:00 on 05-07.
CountRecord rec(int id, int type, int day, int hour, int32_t in, int32_t out) {
  CountRecord r;
  r.id = id;
  r.type = static_cast<int8_t>(type);
  // Years are kept as an offset from 2000.
  r.year = 13;
  r.month = 5;
  r.day = static_cast<int8_t>(day);
  r.hour = static_cast<int8_t>(hour);
  r.minute = static_cast<int8_t>(id);
  r.second = 0;
  r.validity = 'A';
  r.inCount = in;
  r.outCount = out;
  // Degrees and minutes run together: 2230 is 22 degrees 30 minutes, which the CSV gives as
  // 22.500000, and 11330 becomes 113.500000.
  r.latitude = 2230.0f;
  r.longitude = 11330.0f;
  r.speed = 12.5f;
  r.latitudeHemisphere = 'N';
  r.longitudeHemisphere = 'E';
  return r;
}

// Bus A: 05-07 on 15 off 14 (balanced), 05-08 on 20 off 10 (suspect); a station statistic that
// is no boarding. Bus B: 05-07 on 3 off 0 (suspect).
void fill(const std::string& path) {
  // The store is closed when this function returns, so the window or client process under test
  // opens the finished file by itself. Eight records go in, seven of bus A and one of bus B; the
  // import test's final count of 9 builds on that.
  auto store = openSqliteArchive(path);
  store->store(BUS_A, {rec(1, 7, 7, 6, 10, 0), rec(2, 8, 7, 6, 0, 9), rec(3, 7, 7, 7, 5, 0), rec(4, 10, 7, 7, 0, 5),
                       rec(5, 19, 7, 7, 100, 100), rec(6, 9, 8, 8, 20, 0), rec(7, 8, 8, 8, 0, 10)});
  store->store(BUS_B, {rec(1, 9, 7, 6, 3, 0)});
}

// Waits until the window has every answer it asked its reader for, and shows it.
bool settle(ArchiveWindow* w, int ms = 30000) {
  // The window's reader works on another thread, so the loop keeps this thread's events running
  // while it waits. The result is asked of the window once more at the end, which makes a timeout
  // come back as false instead of passing silently.
  QElapsedTimer t;
  t.start();
  while (!w->idle() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return w->idle();
}

std::vector<double> values(const ArchiveBarChart::Series& s) { return s.values; }

// Reads the rows from the model, in list order, as the text the operator would see; the list need
// not be on screen for that.
std::vector<std::string> items(QListView* list) {
  std::vector<std::string> v;
  for (int i = 0; i < list->model()->rowCount(); ++i)
    v.push_back(list->model()->index(i, 0).data().toString().toStdString());
  return v;
}

// A fresh archive and an open, settled window for each test. The window is declared after the
// folder and the operator it uses, so even without TearDown it would be destroyed before them.
struct ArchiveWindowTest : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  tarvo::testing::ScriptedOperator op;
  recordtest::TempDir dir;
  std::unique_ptr<ArchiveWindow> window;
  // The application object has to exist before any widget, and the language is set before the
  // window is built because the tests look widgets up by their English names. Language 2 is
  // English, 1 Chinese and 0 Spanish.
  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    setLanguageId(2);
    fill(dir.file("records.sqlite"));
    // Calendar days and any count: these cases are about bars and totals, not the service day.
    window = std::make_unique<ArchiveWindow>(openSqliteArchive(dir.file("records.sqlite")), ChartRule{0, 0, 0});
    // A fatal failure here keeps the test body from running against a window that is still
    // loading.
    ASSERT_TRUE(settle(window.get()));
  }
  void TearDown() override {
    // The window goes first, while the operator it may still speak to is set.
    window.reset();
    setOperator(nullptr);
  }
  // The chart's bars: get on, then get off.
  const std::vector<ArchiveBarChart::Series>& bars() {
    // Settling here lets a test change the range or the devices and ask for the bars at once. The
    // checks are EXPECT because the fatal ASSERT forms cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(settle(window.get()));
    auto* chart = tarvo::testing::findNamed<ArchiveBarChart>(window.get(), "Archive chart");
    EXPECT_EQ(chart, &window->chart());
    EXPECT_EQ(window->chart().series().size(), 2u);
    return window->chart().series();
  }
};

}  // namespace

// Two days are short enough for hourly bars, so both days fall into the same 24 bins.
TEST_F(ArchiveWindowTest, BarsPerHourTotalsAndSuspectDays) {
  window->setRange(20130507, 20130508);
  const auto& s = bars();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "Get on");
  EXPECT_EQ(s[1].name, "Get off");
  std::vector<double> on(24, 0), off(24, 0);
  // Six o'clock gets 10 from bus A and 3 from bus B, which makes 13. Seven o'clock stays at 5 and
  // 5: the station statistic of 100 and 100 is left out, since bus A has channel counts that day.
  on[6] = 13, off[6] = 9, on[7] = 5, off[7] = 5, on[8] = 20, off[8] = 10;
  EXPECT_EQ(values(s[0]), on);
  EXPECT_EQ(values(s[1]), off);
  EXPECT_EQ(window->summary().totalOn, 38);
  EXPECT_EQ(window->summary().totalOff, 24);
  auto* suspects = tarvo::testing::findNamed<QListView>(window.get(), "Suspect days");
  ASSERT_NE(suspects, nullptr);
  // Bus A's 05-07 is missing from the list because 15 against 14 differs by 1, less than a tenth
  // of 15. Bus B's 3 against 0 is listed because the fixture's rule has no minimum count; a
  // minimum of 50 would drop it. Rows come in order of day.
  EXPECT_EQ(items(suspects),
            (std::vector<std::string>{"2013-05-07  192.168.1.30 (not identified)  V2.9  get on 3, get off 0",
                                      "2013-05-08  192.168.1.254  V3.0,\"x\"  00-1a-2b-3c-4d-5e  BUS-17  "
                                      "get on 20, get off 10"}));
  window->setDeviceChecked(1, false);  // bus B out
  // Without bus B's 3, six o'clock falls from 13 to 10, and bus B's suspect day leaves the list
  // with it.
  EXPECT_EQ(values(bars()[0])[6], 10);
  ASSERT_TRUE(settle(window.get()));
  EXPECT_EQ(items(suspects).size(), 1u);
}

// "Merge into…" moves the not identified entry into the bus and says what moved.
TEST_F(ArchiveWindowTest, MergeIntoMovesAnUnidentifiedEntry) {
  ASSERT_NE(tarvo::testing::findNamed<QPushButton>(window.get(), "Merge into…"), nullptr);
  ASSERT_EQ(window->devices().size(), 2u);
  // Finds the unidentified entry by asking for it, so the test does not depend on the order of the
  // two devices; the other index is then 1 minus this one.
  const int unidentified = window->devices()[0].device.identified() ? 1 : 0;
  window->mergeInto(unidentified, 1 - unidentified);
  ASSERT_TRUE(settle(window.get()));  // the merge runs on the window's reader thread
  ASSERT_EQ(window->devices().size(), 1u);
  EXPECT_EQ(window->devices()[0].device, BUS_A);
  // Both buses have a record 1 at 06:01:00 on 05-07, but of types 9 and 7. The merge adds it as a
  // new record and not as a conflict, so ID and time alone do not make two records the same.
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Merged: 1 records added, 0 in Conflicts"});
  window->setRange(20130507, 20130507);
  ASSERT_TRUE(settle(window.get()));
  // Bus A's own 15 for the day plus the 3 that moved over.
  EXPECT_EQ(window->summary().totalOn, 15 + 3);
}

// A record downloaded again with other counts: the window counts it, and the CSV holds it,
// marked, when asked to.
TEST_F(ArchiveWindowTest, ConflictsCountedAndExportedOnRequest) {
  // Same ID, type and time as bus B's stored record, but 4 in place of 3, which is what makes it a
  // conflict and not a new record.
  openSqliteArchive(dir.file("records.sqlite"))->store(BUS_B, {rec(1, 9, 7, 6, 4, 0)});
  // The fixture's window loaded its data before the conflict was stored, so a new one is opened on
  // the same file. Given a plain 0 instead of a ChartRule, it works with the default suspect rule
  // and a service day from 03:00; the records at 06:01 keep their day either way.
  window = std::make_unique<ArchiveWindow>(openSqliteArchive(dir.file("records.sqlite")), 0);
  ASSERT_TRUE(settle(window.get()));  // the count comes from the window's reader thread
  bool counted = false;
  for (QLabel* l : window->findChildren<QLabel*>()) counted = counted || l->text() == "Conflicts: 1";
  EXPECT_TRUE(counted);
  window->setDeviceChecked(0, false);  // bus B alone
  window->setRange(20130507, 20130507);
  auto* option = tarvo::testing::findNamed<QCheckBox>(window.get(), "Include conflicts");
  ASSERT_NE(option, nullptr);
  // The two rows differ in the InNum column alone, so the expected text is this beginning, the
  // count, and the common tail.
  const std::string b = "192.168.1.30,V2.9,,,1,9,CH2In,2013-05-07 06:01:00,";
  const std::string tail = ",0,113.500000,E,22.500000,N,12.500000,A";
  const std::string header =
      "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
      "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid";
  // Both passes write to the same path, so the second also shows that an export replaces the file
  // that was there. With the option on, the header gains a Conflict column: the archived 3 has it
  // empty and the differing 4 has a 1.
  for (bool with : {false, true}) {
    option->setChecked(with);
    // The scripted operator's answer to the file question, given anew for each export and before
    // the export asks.
    op.files = {dir.file("c.csv")};
    window->onExport();
    ASSERT_TRUE(settle(window.get()));
    EXPECT_EQ(recordtest::readAll(dir.file("c.csv")),
              "\xEF\xBB\xBF" + (with ? header + ",Conflict\r\n" + b + "3" + tail + ",\r\n" + b + "4" + tail + ",1\r\n"
                                     : header + "\r\n" + b + "3" + tail + "\r\n"));
  }
}

// Ten days give ten daily bars, and days without records keep a bar of 0. The seventh bar is 05-07
// with 15 + 3 = 18 on and 14 off, the eighth is 05-08 with 20 and 10.
TEST_F(ArchiveWindowTest, LongerThanAWeekShowsDays) {
  window->setRange(20130501, 20130510);
  const auto& s = bars();
  EXPECT_EQ(values(s[0]), (std::vector<double>{0, 0, 0, 0, 0, 0, 18, 20, 0, 0}));
  EXPECT_EQ(values(s[1]), (std::vector<double>{0, 0, 0, 0, 0, 0, 14, 10, 0, 0}));
  EXPECT_EQ(window->chart().categories().front(), "05-01");
}

// The export follows the chosen range, so bus A's two records of 05-08 are absent. It does hold
// the station statistic that the chart leaves out: the CSV lists records, not boardings. That
// makes five rows for bus A and one for bus B.
TEST_F(ArchiveWindowTest, ExportCsvByteForByte) {
  window->setRange(20130507, 20130507);
  auto* button = tarvo::testing::findNamed<QPushButton>(window.get(), "Export CSV");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Export CSV");
  op.files = {dir.file("out.csv")};
  button->click();
  ASSERT_TRUE(settle(window.get()));
  const std::string tail = ",113.500000,E,22.500000,N,12.500000,A\r\n";
  const std::string a = "192.168.1.254,\"V3.0,\"\"x\"\"\",00-1a-2b-3c-4d-5e,BUS-17,";
  EXPECT_EQ(recordtest::readAll(dir.file("out.csv")),
            "\xEF\xBB\xBF"
            "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
            "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n" +
                a + "1,7,CH1In,2013-05-07 06:01:00,10,0" + tail + a + "2,8,CH1Out,2013-05-07 06:02:00,0,9" + tail + a +
                "3,7,CH1In,2013-05-07 07:03:00,5,0" + tail + a + "4,10,CH2Out,2013-05-07 07:04:00,0,5" + tail + a +
                "5,19,Station Stat,2013-05-07 07:05:00,100,100" + tail +
                "192.168.1.30,V2.9,,,1,9,CH2In,2013-05-07 06:01:00,3,0" + tail);
  EXPECT_EQ(op.texts().back(), "6 records exported to " + dir.file("out.csv"));
  EXPECT_EQ(op.defaultNames.back(), "Records-archive.csv");
}

// The parent folder does not exist, so the file cannot be created. A search limited to position 0
// tests the beginning of the message and leaves the reason that follows it open.
TEST_F(ArchiveWindowTest, ExportToAFolderThatCannotBeWrittenTellsWhy) {
  op.files = {dir.file("missing/out.csv")};
  window->onExport();
  ASSERT_TRUE(settle(window.get()));
  ASSERT_EQ(op.texts().size(), 1u);
  EXPECT_EQ(op.texts()[0].rfind("The CSV file was not written: the file " + dir.file("missing/out.csv"), 0), 0u)
      << op.texts()[0];
}

TEST(ArchiveMenu, ViewMenuEntryInEachLanguageOpensTheWindow) {
  const tarvo::testing::LanguageGuard language;
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  recordtest::TempDir dir;
  fill(dir.file("records.sqlite"));
  const char* entries[] = {"Archivo de registros", "记录档案", "Records Archive"};
  // The loop index is the language ID, so the order of the captions above has to match: Spanish,
  // Chinese, English.
  for (int lang = 0; lang < 3; ++lang) {
    AppConfig config;
    config.languageId = lang;
    config.archiveUrl = "sqlite:" + dir.file("records.sqlite");
    CTarvoClientDlg main(config);
    QList<QAction*> view = main.viewMenu()->actions();
    ASSERT_FALSE(view.isEmpty());
    EXPECT_EQ(plainCaption(view.back()->text()).toStdString(), entries[lang]);
    EXPECT_FALSE(accessKeyOf(view.back()->text()).isNull());  // Alt and a letter reach it too
    view.back()->trigger();
    // The archive window is looked up as a child of the main window, so each round finds the one
    // its own main window opened.
    auto* window = main.findChild<ArchiveWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), entries[lang]);
    ASSERT_TRUE(settle(window));
    EXPECT_EQ(window->devices().size(), 2u);
    main.shutdownLinks();
  }
  // Opening a readable archive shows the operator no message in any of the three languages.
  EXPECT_TRUE(op.shown.empty());
  setOperator(nullptr);
}

namespace {

// Asks whether the label would be visible if the root were shown, so it also works on a window
// that was never put on screen, while a label hidden by the window itself is not found. The text
// has to match in full.
bool labelShows(QWidget* root, const std::string& text) {
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisibleTo(root) && l->text().toStdString() == text) return true;
  return false;
}

// Takes the minute from the ID, as rec() does. The year has to fit a signed byte as an offset from
// 2000, so 2127 (offset 127) is the last one possible.
CountRecord at(int id, int type, int year, int month, int day, int hour, int32_t in, int32_t out) {
  CountRecord r = rec(id, type, day, hour, in, out);
  r.year = static_cast<int8_t>(year - 2000);
  r.month = static_cast<int8_t>(month);
  return r;
}

}  // namespace

// The window opens on the latest month with real times, tells how many records it leaves out
// for their time and lists them, states its suspect rule and marks a day of station statistics.
TEST(ArchiveWindowNotes, ImpossibleTimesStationDaysAndTheRule) {
  const tarvo::testing::LanguageGuard language;
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  setLanguageId(2);
  recordtest::TempDir dir;
  {
    auto store = openSqliteArchive(dir.file("records.sqlite"));
    // Record 3 packs two 16-bit counts into each number: 40 and 30 on, 10 and 10 off. Records 4
    // and 5 have impossible times. Record 6 has a real one, but it lies in April, outside the
    // range the window opens on, so its 1 is not in the totals.
    store->store(BUS_A, {at(1, 7, 2013, 5, 7, 10, 1200, 0), at(2, 8, 2013, 5, 7, 12, 0, 1190),
                         at(3, 35, 2013, 5, 9, 9, (40 << 16) | 30, (10 << 16) | 10),  // no channels that day
                         at(4, 7, 2127, 12, 31, 10, 999, 0), at(5, 7, 2013, 13, 7, 10, 999, 0),
                         at(6, 8, 2013, 4, 30, 8, 0, 1)});
  }
  ArchiveWindow window(openSqliteArchive(dir.file("records.sqlite")), 0);
  ASSERT_TRUE(settle(&window));
  auto* from = tarvo::testing::findNamed<QDateEdit>(&window, "From");
  auto* to = tarvo::testing::findNamed<QDateEdit>(&window, "To");
  ASSERT_TRUE(from && to);
  // The latest real day is 05-09, and the range is the whole month around it; December 2127 does
  // not count.
  EXPECT_EQ(from->date(), QDate(2013, 5, 1));
  EXPECT_EQ(to->date(), QDate(2013, 5, 31));
  // On: 1200 from the channels and 40 + 30 from the station day. Off: 1190 and 10 + 10.
  EXPECT_EQ(window.summary().totalOn, 1270);
  EXPECT_EQ(window.summary().totalOff, 1210);
  EXPECT_TRUE(labelShows(&window, "2 records with impossible times are not in the chart"));
  EXPECT_TRUE(labelShows(&window,
                         "Suspect days: get-on and get-off differ by more than 10 % of the larger, which is at "
                         "least 50; a service day starts at 03:00"));
  EXPECT_TRUE(labelShows(&window, "1 device day without channel counts was counted from its station statistics"));
  auto* suspects = tarvo::testing::findNamed<QListView>(&window, "Suspect days");
  ASSERT_NE(suspects, nullptr);
  // 05-07 is not suspect: 1200 against 1190 differs by less than 1 %. On 05-09 the gap is 50 where
  // 10 % of 70 allows 7, and 70 reaches the minimum of 50.
  EXPECT_EQ(items(suspects),
            (std::vector<std::string>{"2013-05-09  192.168.1.254  V3.0,\"x\"  00-1a-2b-3c-4d-5e  BUS-17  "
                                      "get on 70, get off 20  (from station statistics)"}));
  // With a single device the title leaves out the device count that it carries for two.
  EXPECT_EQ(window.chart().title(), "Passengers per day, 31 days");
  EXPECT_TRUE(labelShows(&window, "Total: get on 1,270, get off 1,210"));

  auto* list = tarvo::testing::findNamed<QPushButton>(&window, "List…");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisibleTo(&window));
  list->click();
  auto* shown = tarvo::testing::findNamed<QPlainTextEdit>(&window, "Records with impossible times");
  ASSERT_NE(shown, nullptr);
  // The lines come in order of the logged time, not of the ID: month 13 of 2013 (record 5) stands
  // before 2127 (record 4).
  QStringList lines = shown->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains("2013-13-07 10:05:00")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("2127-12-31 10:04:00")) << lines[1].toStdString();
  setOperator(nullptr);
}

// Seven days are still summed by hour; longer ranges go to days, weeks and then months. The day
// counts include both ends: 2012 to 2014 is 366 + 365 + 365 = 1,096, and 1900 to 2127 is 228 years
// of 365 days plus 55 leap days, 83,275, as 1900 and 2100 are not leap years.
TEST_F(ArchiveWindowTest, TitleSaysWhatIsSummedAndTheAxisIsPassengers) {
  struct Case {
    int from, to;
    const char* title;
    const char* bins;
    int64_t on;
  } cases[] = {
      {20130507, 20130513, "Passengers per hour of day, 7 days summed, 2 devices", "Hour", 38},
      {20130507, 20130507, "Passengers per hour of day, 1 day, 2 devices", "Hour", 18},
      {20130101, 20130630, "Passengers per day, 181 days, 2 devices", "Day", 38},
      {20120101, 20141231, "Passengers per week, 1,096 days, 2 devices", "Week (from its first day)", 38},
      {19000101, 21271231, "Passengers per month, 83,275 days, 2 devices", "Month", 38},
  };
  for (const Case& c : cases) {
    window->setRange(c.from, c.to);
    const auto& s = bars();
    const ArchiveBarChart& chart = window->chart();
    EXPECT_EQ(chart.title().toStdString(), c.title);
    EXPECT_EQ(chart.valueTitle(), "Passengers");
    EXPECT_EQ(chart.categoryTitle().toStdString(), c.bins);
    // One label for each bar, in the summary as well as in the chart.
    EXPECT_EQ(s[0].values.size(), window->summary().labels.size());
    EXPECT_EQ(static_cast<size_t>(chart.categories().size()), window->summary().labels.size());
    EXPECT_EQ(window->summary().totalOn, c.on);
    double largest = 0;
    for (const auto& series : s)
      for (double v : series.values) largest = std::max(largest, v);
    EXPECT_GE(chart.axisTop(), largest);  // the largest bar fits
    EXPECT_GT(largest, 0);
    // Grabbing renders the widget into a pixmap, so the paint code runs although the window is not
    // shown.
    tarvo::testing::findNamed<ArchiveBarChart>(window.get(), "Archive chart")->grab();  // and paints, however many bars
  }
  // The value axis's numbers are grouped as the language writes them.
  EXPECT_EQ(window->chart().valueLabel(1234567), "1,234,567");
}

// The menu entry raises the window that is open instead of opening a second one.
TEST(ArchiveMenu, OneWindowRaisedWhenOpen) {
  const tarvo::testing::LanguageGuard language;
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  recordtest::TempDir dir;
  fill(dir.file("records.sqlite"));
  AppConfig config;
  config.languageId = 2;
  config.archiveUrl = "sqlite:" + dir.file("records.sqlite");
  CTarvoClientDlg main(config);
  QAction* entry = main.viewMenu()->actions().back();
  entry->trigger();
  ArchiveWindow* first = main.findChild<ArchiveWindow*>();
  ASSERT_NE(first, nullptr);
  // Minimizing first makes the next trigger do more than find the window: it has to restore it as
  // well.
  first->showMinimized();
  entry->trigger();
  entry->trigger();
  EXPECT_EQ(main.findChildren<ArchiveWindow*>().size(), 1);
  EXPECT_EQ(main.findChild<ArchiveWindow*>(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isMinimized());
  ASSERT_TRUE(settle(first));
  main.shutdownLinks();
  setOperator(nullptr);
}

// An archive that cannot be opened (here a folder where the file should be) is opened on the
// reader's thread; the operator is told why and no window stays.
TEST(ArchiveMenu, AnArchiveThatCannotBeOpenedIsTold) {
  const tarvo::testing::LanguageGuard language;
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  recordtest::TempDir dir;
  std::filesystem::create_directories(dir.file("a-folder"));
  AppConfig config;
  config.languageId = 2;
  config.archiveUrl = "sqlite:" + dir.file("a-folder");
  CTarvoClientDlg main(config);
  main.viewMenu()->actions().back()->trigger();
  QElapsedTimer t;
  // There is no window to settle here, so the loop waits for the message itself, up to 30 seconds.
  t.start();
  while (op.texts().empty() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(op.texts().size(), 1u);
  EXPECT_EQ(op.texts()[0].rfind("The records archive cannot be read: the archive file " + dir.file("a-folder"), 0), 0u)
      << op.texts()[0];
  // An object handed to deleteLater() goes when its deferred delete event is delivered, which
  // processEvents() does not guarantee. Sending those events by hand makes the window's absence
  // certain to be visible in the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main.findChild<ArchiveWindow*>(), nullptr);
  main.shutdownLinks();
  setOperator(nullptr);
}

// The client's binary writes the same CSV with no display at all, from the default archive, in
// the language of its own configuration (Chinese type words), whatever else lies around.
TEST(ArchiveCommandLine, ExportWithoutADisplay) {
  recordtest::TempDir dir;
  // This path is where the client looks for its default archive once XDG_DATA_HOME points at the
  // data folder below.
  fill(dir.file("data/tarvo-client/records.sqlite"));
  tarvo::testing::PrivateClient client(TARVO_CLIENT, QString::fromStdString(dir.path.string()), "[Language]\nLang=1\n");
  ASSERT_TRUE(client.ready());
  // Exit code 0 means the file was written, 1 that no device matched, and 2 that the arguments
  // were wrong: an unknown encoding, 30 February, an option without its value, or a stray word. A
  // range with --from alone is open at its end. The BOM is written unless the encoding is plain
  // utf8.
  struct Case {
    QStringList args;
    int exitCode;
    std::string csv;  // empty: no file
  } cases[] = {
      {{"--device", "192.168.1.30", "--from", "2013-05-07", "--to", "2013-05-07"},
       0,
       "\xEF\xBB\xBF"
       "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
       "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n"
       "192.168.1.30,V2.9,,,1,9,通道2进入,2013-05-07 06:01:00,3,0,113.500000,E,22.500000,N,12.500000,A\r\n"},
      {{"--device", "192.168.1.254", "--from", "2013-05-08", "--csv-encoding", "utf8"},
       0,
       "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
       "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n"
       "192.168.1.254,\"V3.0,\"\"x\"\"\",00-1a-2b-3c-4d-5e,BUS-17,6,9,通道2进入,2013-05-08 08:06:00,20,0,113.500000,E,"
       "22.500000,N,12.500000,A\r\n"
       "192.168.1.254,\"V3.0,\"\"x\"\"\",00-1a-2b-3c-4d-5e,BUS-17,7,8,通道1退出,2013-05-08 08:07:00,0,10,113.500000,E,"
       "22.500000,N,12.500000,A\r\n"},
      {{"--device", "10.9.9.9"}, 1, ""},
      {{"--csv-encoding", "latin1"}, 2, ""},
      {{"--device", "192.168.1.30", "--from", "2013-05-07", "--to", "2013-05-07", "--csv-encoding", "utf8-bom"},
       0,
       "\xEF\xBB\xBF"
       "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
       "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n"
       "192.168.1.30,V2.9,,,1,9,通道2进入,2013-05-07 06:01:00,3,0,113.500000,E,22.500000,N,12.500000,A\r\n"},
      {{"--from", "2013-02-30"}, 2, ""},
      {{"--to"}, 2, ""},
      {{"--device", "192.168.1.30", "stray"}, 2, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own file name, so the check that a failed run left no file cannot be upset
    // by an earlier case's output.
    std::string out = dir.file("export" + std::to_string(n++) + ".csv");
    QProcess p;
    QProcessEnvironment env = client.environment();
    // Without these variables the client has no display to connect to, nor a Qt platform inherited
    // from the test run that would hide its need for one.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    p.setProcessEnvironment(env);
    p.start(client.program(), QStringList{"--export-archive", QString::fromStdString(out)} + c.args);
    // Also fails when the program could not be started at all.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString() << ": "
                                        << p.readAllStandardError().toStdString();
    if (c.csv.empty())
      EXPECT_FALSE(std::filesystem::exists(out));
    else
      EXPECT_EQ(recordtest::readAll(out), c.csv);
  }
}

// --import-records: a text file into the archive, without a display, under the device given.
TEST(ArchiveCommandLine, ImportWithoutADisplay) {
  recordtest::TempDir dir;
  fill(dir.file("data/tarvo-client/records.sqlite"));
  std::filesystem::create_directories(dir.file("config/tarvo-client"));
  // Language 2 gives the English summary line that the first case compares.
  recordtest::writeAll(dir.file("config/tarvo-client/ClientConfig.ini"), "[Language]\nLang=2\n");
  // Bus A's two records of 05-08 again, a third one new, written as the page's English text file.
  setLanguageId(2);
  std::string text;
  Bytes payload;
  // The records' encoded bytes are strung together without separators; the count of 3 is passed to
  // the writer separately.
  for (const CountRecord& r : {rec(6, 9, 8, 8, 20, 0), rec(7, 8, 8, 8, 0, 10), rec(8, 7, 8, 9, 2, 0)}) {
    Bytes b = r.encode();
    payload.insert(payload.end(), b.begin(), b.end());
  }
  ASSERT_TRUE(formatTextRecords(payload, 3, {}, text));
  setLanguageId(1);
  recordtest::writeAll(dir.file("bus-a.txt"), text);
  recordtest::writeAll(dir.file("not-records.txt"), "nothing of the kind\r\n");
  // The stored MAC is in lower case, so the first case also shows that --device ignores case. Two
  // of its records are already archived with the same counts, hence 1 new and 0 differing. An
  // unknown device or a file without records ends with 1, and --from, which does not go with an
  // import, with 2.
  struct Case {
    QStringList args;
    int exitCode;
    const char* out;
  } cases[] = {
      {{"--import-records", "bus-a.txt", "--device", "00-1A-2B-3C-4D-5E"},
       0,
       "3 records read from bus-a.txt: 1 new, 0 differ from the archive (kept as conflicts)\n"},
      {{"--import-records", "bus-a.txt", "--device", "00-1a-2b-3c-4d-99"}, 1, ""},
      {{"--import-records", "not-records.txt"}, 1, ""},
      {{"--import-records", "bus-a.txt", "--from", "2013-05-01"}, 2, ""},
  };
  for (const Case& c : cases) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    // Points at a folder that does not exist, so a system-wide configuration cannot change the
    // language or the archive.
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(dir.file("none")));
    p.setProcessEnvironment(env);
    // The file names in the cases are relative, and the summary repeats them as given, so the
    // client has to run in this folder.
    p.setWorkingDirectory(QString::fromStdString(dir.file("")));
    p.start(TARVO_CLIENT, c.args);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString() << ": "
                                        << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), c.out) << c.args.join(' ').toStdString();
  }
  auto store = openSqliteArchive(dir.file("data/tarvo-client/records.sqlite"));
  // The eight records from fill() and the one new one: the failed runs added nothing, and the
  // import created no third device.
  EXPECT_EQ(store->recordCount(), 9);
  EXPECT_EQ(store->devices().size(), 2u);
}

// File → Import Records… stores a text file and a workbook of any language in the archive and
// says what it did.
TEST(ArchiveMenu, ImportRecordsFromTheFileMenu) {
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  recordtest::TempDir dir;
  const char* menus[] = {"Archivo", "文件", "File"};
  const char* entries[] = {"Importar registros…", "导入记录…", "Import Records…"};
  Bytes payload;
  // The third record is a station statistic with two counts in one number, 5 in the upper half and
  // 3 in the lower.
  for (const CountRecord& r : {rec(1, 7, 7, 6, 10, 0), rec(2, 8, 7, 6, 0, 9), rec(3, 19, 7, 7, 0x00050003, 0)}) {
    Bytes b = r.encode();
    payload.insert(payload.end(), b.begin(), b.end());
  }
  for (int lang = 0; lang < 3; ++lang) {
    AppConfig config;
    config.languageId = lang;
    // The same func as the writers get below, so that the type 19 counts are read the way they
    // were written.
    config.func = 1;
    config.archiveUrl = "sqlite:" + dir.file("import" + std::to_string(lang) + ".sqlite");
    // The main window is built before the text is formatted, because it takes the language from
    // its configuration and the file is then written in that language.
    CTarvoClientDlg main(config);
    RecordWriteOptions options;
    options.func = 1;
    std::string text;
    ASSERT_TRUE(formatTextRecords(payload, 3, options, text));
    const std::string file = dir.file("Records-" + std::to_string(lang) + ".txt");
    recordtest::writeAll(file, text);
    // One File menu holds Reconnect Last Devices and Import Records…; its title has a mnemonic.
    auto plain = [](QString t) {
      // Chinese captions carry their mnemonic as a suffix such as "(&F)", which has to go as a
      // whole; in the others just the ampersand is removed.
      return t.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(u'&').toStdString();
    };
    QAction* import = nullptr;
    for (QAction* m : main.menuBar()->actions())
      if (plain(m->text()) == menus[lang] && m->menu())
        for (QAction* a : m->menu()->actions())
          if (plain(a->text()) == entries[lang]) import = a;
    ASSERT_NE(import, nullptr) << lang;
    // Clears what earlier imports said, so the check below sees this import's message alone.
    op.shown.clear();
    op.files = {file};
    import->trigger();
    // No waiting is needed: the import has finished by the time trigger() returns.
    auto store = openSqliteArchive(dir.file("import" + std::to_string(lang) + ".sqlite"));
    EXPECT_EQ(store->recordCount(), 3) << lang;
    ASSERT_EQ(store->devices().size(), 1u);
    // A record file does not tell which bus it came from, so its name stands in as the device's
    // address.
    EXPECT_EQ(store->devices()[0].device.address, "Records-" + std::to_string(lang) + ".txt");
    if (lang == 2)
      EXPECT_EQ(op.texts(), std::vector<std::string>{"3 records read: 3 new in the archive, 0 differ (see Conflicts)"});
    else
      EXPECT_EQ(op.texts().size(), 1u);
    const std::string workbook = dir.file("Records-" + std::to_string(lang) + ".xlsx");
    ASSERT_TRUE(writeXlsxRecords(workbook, payload, 3, options).ok());
    op.shown.clear();
    op.files = {workbook};
    import->trigger();
    // The workbook holds the same three records, yet they count as new because its file name makes
    // a second device. The store opened before this import sees the added rows.
    EXPECT_EQ(store->recordCount(), 6) << lang;
    ASSERT_EQ(store->devices().size(), 2u);
    EXPECT_EQ(store->devices()[1].device.address, "Records-" + std::to_string(lang) + ".xlsx");
    if (lang == 2)
      EXPECT_EQ(op.texts(), std::vector<std::string>{"3 records read: 3 new in the archive, 0 differ (see Conflicts)"});
    else
      EXPECT_EQ(op.texts().size(), 1u);
    main.shutdownLinks();
  }
  setOperator(nullptr);
  // No LanguageGuard is used in this test, and the main windows changed the language, so it is set
  // back by hand.
  setLanguageId(1);
}
