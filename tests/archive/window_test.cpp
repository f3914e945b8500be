// The archive window against an archive with known records; its menu entry; the command-line export.
#include <gtest/gtest.h>

#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>

#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "../records/TempDir.h"
#include "app/CTarvoClientDlg.h"
#include "app/Texts.h"
#include "archive/ArchiveWindow.h"
#include "records/TextRecordWriter.h"

using namespace tarvo;

namespace {

const ArchiveDevice BUS_A{"192.168.1.254", "V3.0,\"x\"", "00-1a-2b-3c-4d-5e", "BUS-17"};
const ArchiveDevice BUS_B{"192.168.1.30", "V2.9", "", ""};

CountRecord rec(int id, int type, int day, int hour, int32_t in, int32_t out) {
  CountRecord r;
  r.id = id;
  r.type = static_cast<int8_t>(type);
  r.year = 13;
  r.month = 5;
  r.day = static_cast<int8_t>(day);
  r.hour = static_cast<int8_t>(hour);
  r.minute = static_cast<int8_t>(id);
  r.second = 0;
  r.validity = 'A';
  r.inCount = in;
  r.outCount = out;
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
  auto store = openSqliteArchive(path);
  store->store(BUS_A, {rec(1, 7, 7, 6, 10, 0), rec(2, 8, 7, 6, 0, 9), rec(3, 7, 7, 7, 5, 0), rec(4, 10, 7, 7, 0, 5),
                       rec(5, 19, 7, 7, 100, 100), rec(6, 9, 8, 8, 20, 0), rec(7, 8, 8, 8, 0, 10)});
  store->store(BUS_B, {rec(1, 9, 7, 6, 3, 0)});
}

std::vector<qreal> values(QBarSet* set) {
  std::vector<qreal> v;
  for (int i = 0; i < set->count(); ++i) v.push_back(set->at(i));
  return v;
}

std::vector<std::string> items(QListWidget* list) {
  std::vector<std::string> v;
  for (int i = 0; i < list->count(); ++i) v.push_back(list->item(i)->text().toStdString());
  return v;
}

struct ArchiveWindowTest : ::testing::Test {
  tarvo::testing::ScriptedOperator op;
  recordtest::TempDir dir;
  std::unique_ptr<ArchiveWindow> window;
  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    setLanguageId(2);
    fill(dir.file("records.sqlite"));
    window = std::make_unique<ArchiveWindow>(openSqliteArchive(dir.file("records.sqlite")), 0);
  }
  void TearDown() override {
    window.reset();
    setOperator(nullptr);
    setLanguageId(1);
  }
  QBarSeries* series() {
    auto* view = tarvo::testing::findNamed<QChartView>(window.get(), "Archive chart");
    EXPECT_NE(view, nullptr);
    auto list = view->chart()->series();
    EXPECT_EQ(list.size(), 1);
    return qobject_cast<QBarSeries*>(list.at(0));
  }
};

}  // namespace

TEST_F(ArchiveWindowTest, BarsPerHourTotalsAndSuspectDays) {
  window->setRange(20130507, 20130508);
  QBarSeries* s = series();
  ASSERT_EQ(s->count(), 2);
  EXPECT_EQ(s->barSets()[0]->label(), "Get on");
  EXPECT_EQ(s->barSets()[1]->label(), "Get off");
  std::vector<qreal> on(24, 0), off(24, 0);
  on[6] = 13, off[6] = 9, on[7] = 5, off[7] = 5, on[8] = 20, off[8] = 10;
  EXPECT_EQ(values(s->barSets()[0]), on);
  EXPECT_EQ(values(s->barSets()[1]), off);
  EXPECT_EQ(window->summary().totalOn, 38);
  EXPECT_EQ(window->summary().totalOff, 24);
  auto* suspects = tarvo::testing::findNamed<QListWidget>(window.get(), "Suspect days");
  ASSERT_NE(suspects, nullptr);
  EXPECT_EQ(items(suspects), (std::vector<std::string>{"2013-05-07  192.168.1.30 (not identified)  V2.9  get on 3, get off 0",
                                                       "2013-05-08  192.168.1.254  V3.0,\"x\"  00-1a-2b-3c-4d-5e  BUS-17  "
                                                       "get on 20, get off 10"}));
  window->setDeviceChecked(1, false);  // bus B out
  EXPECT_EQ(values(series()->barSets()[0])[6], 10);
  EXPECT_EQ(items(suspects).size(), 1u);
}

// "Merge into…" moves the not identified entry into the bus and says what moved.
TEST_F(ArchiveWindowTest, MergeIntoMovesAnUnidentifiedEntry) {
  ASSERT_NE(tarvo::testing::findNamed<QPushButton>(window.get(), "Merge into…"), nullptr);
  ASSERT_EQ(window->devices().size(), 2u);
  const int unidentified = window->devices()[0].device.identified() ? 1 : 0;
  window->mergeInto(unidentified, 1 - unidentified);
  ASSERT_EQ(window->devices().size(), 1u);
  EXPECT_EQ(window->devices()[0].device, BUS_A);
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Merged: 1 records added, 0 in Conflicts"});
  window->setRange(20130507, 20130507);
  EXPECT_EQ(window->summary().totalOn, 15 + 3);
}

// A record downloaded again with other counts: the window counts it, and the CSV holds it,
// marked, when asked to.
TEST_F(ArchiveWindowTest, ConflictsCountedAndExportedOnRequest) {
  openSqliteArchive(dir.file("records.sqlite"))->store(BUS_B, {rec(1, 9, 7, 6, 4, 0)});
  window = std::make_unique<ArchiveWindow>(openSqliteArchive(dir.file("records.sqlite")), 0);
  bool counted = false;
  for (QLabel* l : window->findChildren<QLabel*>()) counted = counted || l->text() == "Conflicts: 1";
  EXPECT_TRUE(counted);
  window->setDeviceChecked(0, false);  // bus B alone
  window->setRange(20130507, 20130507);
  auto* option = tarvo::testing::findNamed<QCheckBox>(window.get(), "Include conflicts");
  ASSERT_NE(option, nullptr);
  const std::string b = "192.168.1.30,V2.9,,,1,9,CH2In,2013-05-07 06:01:00,";
  const std::string tail = ",0,113.500000,E,22.500000,N,12.500000,A";
  const std::string header = "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
                             "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid";
  for (bool with : {false, true}) {
    option->setChecked(with);
    op.files = {dir.file("c.csv")};
    window->onExport();
    EXPECT_EQ(recordtest::readAll(dir.file("c.csv")),
              with ? header + ",Conflict\r\n" + b + "3" + tail + ",\r\n" + b + "4" + tail + ",1\r\n"
                   : header + "\r\n" + b + "3" + tail + "\r\n");
  }
}

TEST_F(ArchiveWindowTest, LongerThanAWeekShowsDays) {
  window->setRange(20130501, 20130510);
  QBarSeries* s = series();
  EXPECT_EQ(values(s->barSets()[0]), (std::vector<qreal>{0, 0, 0, 0, 0, 0, 18, 20, 0, 0}));
  EXPECT_EQ(values(s->barSets()[1]), (std::vector<qreal>{0, 0, 0, 0, 0, 0, 14, 10, 0, 0}));
}

TEST_F(ArchiveWindowTest, ExportCsvByteForByte) {
  window->setRange(20130507, 20130507);
  auto* button = tarvo::testing::findNamed<QPushButton>(window.get(), "Export CSV");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Export CSV");
  op.files = {dir.file("out.csv")};
  button->click();
  const std::string tail = ",113.500000,E,22.500000,N,12.500000,A\r\n";
  const std::string a = "192.168.1.254,\"V3.0,\"\"x\"\"\",00-1a-2b-3c-4d-5e,BUS-17,";
  EXPECT_EQ(recordtest::readAll(dir.file("out.csv")),
            "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
            "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n" +
                a + "1,7,CH1In,2013-05-07 06:01:00,10,0" + tail +
                a + "2,8,CH1Out,2013-05-07 06:02:00,0,9" + tail +
                a + "3,7,CH1In,2013-05-07 07:03:00,5,0" + tail +
                a + "4,10,CH2Out,2013-05-07 07:04:00,0,5" + tail +
                a + "5,19,Station Stat,2013-05-07 07:05:00,100,100" + tail +
                "192.168.1.30,V2.9,,,1,9,CH2In,2013-05-07 06:01:00,3,0" + tail);
  EXPECT_EQ(op.texts().back(), "6 records exported to " + dir.file("out.csv"));
  EXPECT_EQ(op.defaultNames.back(), "Records-archive.csv");
}

TEST_F(ArchiveWindowTest, ExportToAFolderThatCannotBeWrittenTellsWhy) {
  op.files = {dir.file("missing/out.csv")};
  window->onExport();
  ASSERT_EQ(op.texts().size(), 1u);
  EXPECT_EQ(op.texts()[0].rfind("The CSV file was not written: the file " + dir.file("missing/out.csv"), 0), 0u)
      << op.texts()[0];
}

TEST(ArchiveMenu, ViewMenuEntryInEachLanguageOpensTheWindow) {
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  recordtest::TempDir dir;
  fill(dir.file("records.sqlite"));
  const char* entries[] = {"Archivo de registros", "记录档案", "Records Archive"};
  for (int lang = 0; lang < 3; ++lang) {
    AppConfig config;
    config.languageId = lang;
    config.archiveUrl = "sqlite:" + dir.file("records.sqlite");
    CTarvoClientDlg main(config);
    QList<QAction*> view = main.viewMenu()->actions();
    ASSERT_FALSE(view.isEmpty());
    EXPECT_EQ(view.back()->text().toStdString(), entries[lang]);
    view.back()->trigger();
    auto* window = main.findChild<ArchiveWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), entries[lang]);
    EXPECT_EQ(window->devices().size(), 2u);
    main.shutdownLinks();
  }
  EXPECT_TRUE(op.shown.empty());
  setOperator(nullptr);
  setLanguageId(1);
}

// The client's binary writes the same CSV with no display at all, from the default archive.
TEST(ArchiveCommandLine, ExportWithoutADisplay) {
  recordtest::TempDir dir;
  fill(dir.file("data/tarvo-client/records.sqlite"));
  std::filesystem::create_directories(dir.file("config/tarvo-client"));
  recordtest::writeAll(dir.file("config/tarvo-client/ClientConfig.ini"), "[Language]\nLang=1\n");
  struct Case {
    QStringList args;
    int exitCode;
    std::string csv;  // empty: no file
  } cases[] = {
      {{"--device", "192.168.1.30", "--from", "2013-05-07", "--to", "2013-05-07"}, 0,
       "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
       "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n"
       "192.168.1.30,V2.9,,,1,9,通道2进入,2013-05-07 06:01:00,3,0,113.500000,E,22.500000,N,12.500000,A\r\n"},
      {{"--device", "192.168.1.254", "--from", "2013-05-08"}, 0,
       "Address,Firmware,MAC,DeviceID,RecordID,TypeCode,Type,Time,InNum,OutNum,"
       "Longitude,LongitudeI,Latitude,LatitudeI,Speed,Valid\r\n"
       "192.168.1.254,\"V3.0,\"\"x\"\"\",00-1a-2b-3c-4d-5e,BUS-17,6,9,通道2进入,2013-05-08 08:06:00,20,0,113.500000,E,"
       "22.500000,N,12.500000,A\r\n"
       "192.168.1.254,\"V3.0,\"\"x\"\"\",00-1a-2b-3c-4d-5e,BUS-17,7,8,通道1退出,2013-05-08 08:07:00,0,10,113.500000,E,"
       "22.500000,N,12.500000,A\r\n"},
      {{"--device", "10.9.9.9"}, 1, ""},
      {{"--from", "2013-02-30"}, 2, ""},
      {{"--to"}, 2, ""},
      {{"--device", "192.168.1.30", "stray"}, 2, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string out = dir.file("export" + std::to_string(n++) + ".csv");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(dir.file("none")));
    p.setProcessEnvironment(env);
    p.start(TARVO_CLIENT, QStringList{"--export-archive", QString::fromStdString(out)} + c.args);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    if (c.csv.empty()) EXPECT_FALSE(std::filesystem::exists(out));
    else EXPECT_EQ(recordtest::readAll(out), c.csv);
  }
}

// --import-records: a text file into the archive, without a display, under the device given.
TEST(ArchiveCommandLine, ImportWithoutADisplay) {
  recordtest::TempDir dir;
  fill(dir.file("data/tarvo-client/records.sqlite"));
  std::filesystem::create_directories(dir.file("config/tarvo-client"));
  recordtest::writeAll(dir.file("config/tarvo-client/ClientConfig.ini"), "[Language]\nLang=2\n");
  // Bus A's two records of 05-08 again, a third one new, written as the page's English text file.
  setLanguageId(2);
  std::string text;
  Bytes payload;
  for (const CountRecord& r : {rec(6, 9, 8, 8, 20, 0), rec(7, 8, 8, 8, 0, 10), rec(8, 7, 8, 9, 2, 0)}) {
    Bytes b = r.encode();
    payload.insert(payload.end(), b.begin(), b.end());
  }
  ASSERT_TRUE(formatTextRecords(payload, 3, {}, text));
  setLanguageId(1);
  recordtest::writeAll(dir.file("bus-a.txt"), text);
  recordtest::writeAll(dir.file("not-records.txt"), "nothing of the kind\r\n");
  struct Case {
    QStringList args;
    int exitCode;
    const char* out;
  } cases[] = {
      {{"--import-records", "bus-a.txt", "--device", "00-1A-2B-3C-4D-5E"}, 0,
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
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(dir.file("none")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(dir.file("")));
    p.start(TARVO_CLIENT, c.args);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), c.out) << c.args.join(' ').toStdString();
  }
  auto store = openSqliteArchive(dir.file("data/tarvo-client/records.sqlite"));
  EXPECT_EQ(store->recordCount(), 9);
  EXPECT_EQ(store->devices().size(), 2u);
}

// File → Import Records… stores a text file of any language in the archive and says what it did.
TEST(ArchiveMenu, ImportRecordsFromTheFileMenu) {
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  recordtest::TempDir dir;
  const char* menus[] = {"Archivo", "文件", "File"};
  const char* entries[] = {"Importar registros…", "导入记录…", "Import Records…"};
  Bytes payload;
  for (const CountRecord& r : {rec(1, 7, 7, 6, 10, 0), rec(2, 8, 7, 6, 0, 9), rec(3, 19, 7, 7, 0x00050003, 0)}) {
    Bytes b = r.encode();
    payload.insert(payload.end(), b.begin(), b.end());
  }
  for (int lang = 0; lang < 3; ++lang) {
    AppConfig config;
    config.languageId = lang;
    config.func = 1;
    config.archiveUrl = "sqlite:" + dir.file("import" + std::to_string(lang) + ".sqlite");
    CTarvoClientDlg main(config);
    RecordWriteOptions options;
    options.func = 1;
    std::string text;
    ASSERT_TRUE(formatTextRecords(payload, 3, options, text));
    const std::string file = dir.file("Records-" + std::to_string(lang) + ".txt");
    recordtest::writeAll(file, text);
    QAction* import = nullptr;
    for (QAction* m : main.menuBar()->actions())
      if (m->text().toStdString() == menus[lang] && m->menu() && !m->menu()->actions().isEmpty())
        import = m->menu()->actions().front();
    ASSERT_NE(import, nullptr) << lang;
    EXPECT_EQ(import->text().toStdString(), entries[lang]);
    op.shown.clear();
    op.files = {file};
    import->trigger();
    auto store = openSqliteArchive(dir.file("import" + std::to_string(lang) + ".sqlite"));
    EXPECT_EQ(store->recordCount(), 3) << lang;
    ASSERT_EQ(store->devices().size(), 1u);
    EXPECT_EQ(store->devices()[0].device.address, "Records-" + std::to_string(lang) + ".txt");
    if (lang == 2) EXPECT_EQ(op.texts(), std::vector<std::string>{"3 records read: 3 new in the archive, 0 differ (see Conflicts)"});
    else EXPECT_EQ(op.texts().size(), 1u);
    main.shutdownLinks();
  }
  setOperator(nullptr);
  setLanguageId(1);
}
