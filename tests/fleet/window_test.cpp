// "All Devices" against sixteen slots: twelve simulated devices (one with an empty log, one
// that drops its link halfway through reply 17, one whose clock is ten minutes ahead) and
// four addresses that refuse every connection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <sstream>

#include "../support/LanguageGuard.h"
#include "../support/FastTimings.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/Texts.h"
#include "archive/ArchiveFeed.h"
#include "devsim/SimServer.h"
#include "fleet/ui/CAllDevices.h"
#include "fleet/ui/FleetTableModel.h"
#include "livepage/ui/CTarvoMainClient.h"

using namespace tarvo;
using tarvo::testing::findNamed;

namespace {

constexpr int LIVE = 12;
constexpr int EMPTY_LOG = 5;
constexpr int DROPS = 7;
constexpr int CLOCK_AHEAD = 3;

Timings timings() {
  Timings t = tarvo::testing::fastTimings(100);
  t.timeoutMs = 5000;  // polled every 200 ms: only a loaded (sanitizer) run comes near it
  t.heartbeatMs = 200;
  t.clockMs = 200;
  t.doorsMs = 200;
  t.recordCountMs = 200;
  t.cameraStatusMs = 400;
  t.recordReplyMs = 3000;  // a download whose reply has not begun by then is given up
  return t;
}

std::string address(int slot) { return "127.0.0." + std::to_string(20 + slot); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::tm localNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

struct AllDevicesTest : ::testing::Test {
  tarvo::testing::ScriptedOperator op;
  sim::SimServer server;
  std::vector<std::shared_ptr<sim::SimDevice>> dev;
  std::unique_ptr<CTarvoClientDlg> window;
  CAllDevices* all = nullptr;
  QTemporaryDir dir;

  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    op.clock = localNow();
    AppConfig c;
    c.languageId = 2;
    c.archiveUrl = "sqlite:" + archivePath();
    window = std::make_unique<CTarvoClientDlg>(c, timings());
    uint16_t firstPort = 0;
    for (int i = 0; i < LIVE; ++i) {
      sim::SimDevice::Options o;
      o.seed = static_cast<uint32_t>(i + 1);  // every log is different
      auto d = std::make_shared<sim::SimDevice>(o);
      ASSERT_TRUE(sim::configureRecords(*d, i == EMPTY_LOG ? "empty" : "default"));
      if (i == DROPS) d->records.dropMidReply = true;
      if (i == CLOCK_AHEAD) d->clockBase += std::chrono::seconds(600);
      // Twelve buses, not one: the archive tells devices apart by their MAC and Device ID.
      char mac[18];
      std::snprintf(mac, sizeof mac, "00-1a-2b-3c-4d-%02x", i);
      ASSERT_TRUE(d->settings.setIdentity(mac, "BUS-" + std::to_string(i)));
      uint16_t port = server.addDevice(address(i), 0, d);
      ASSERT_NE(port, 0);
      if (!firstPort) firstPort = port;
      dev.push_back(d);
      window->openDevice(QString::fromStdString(address(i)), port);
      // The start page goes with the first connection: until then it holds one of the sixteen tabs.
      if (i == 0) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->tabText(0) == "127.0.0.20"; }, 3000));
      }
    }
    // Nothing listens on these addresses: every attempt is refused.
    for (int i = LIVE; i < 16; ++i) window->openDevice(QString::fromStdString(address(i)), firstPort);
    all = window->showAllDevices();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabSheet()->count() == 16; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          tick();
          int ready = 0;
          for (const FleetRow& r : rows()) ready += r.cells[COL_FIRMWARE] != "-" && r.cells[COL_RECORDS] != "-";
          return rows().size() == 16 && ready == LIVE;
        },
        10000));
  }
  void TearDown() override {
    if (window) window->shutdownLinks();
    window.reset();
    server.stop();
    setOperator(nullptr);
  }

  // A refresh with the PC clock of now, as the window's timer does.
  void tick() {
    op.clock = localNow();
    all->refresh();
  }
  const std::vector<FleetRow>& rows() { return all->model()->rows(); }
  const FleetRow& row(int slot) {
    for (const FleetRow& r : rows())
      if (r.slot == slot) return r;
    static FleetRow none;
    return none;
  }
  CTarvoMainClient* pageOf(int slot) {
    for (int i = 0; i < window->tabSheet()->count(); ++i)
      if (window->tabSheet()->tabText(i) == QString::fromStdString(address(slot)))
        return qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(i));
    return nullptr;
  }
  QString label(int slot, const QString& name) { return findNamed<QLabel>(pageOf(slot), name)->text(); }
  void choose(std::initializer_list<int> wanted) {
    QTableView* view = all->table();
    view->clearSelection();
    for (int r = 0; r < view->model()->rowCount(); ++r) {
      int slot = view->model()->index(r, 0).data(FleetTableModel::SLOT_ROLE).toInt();
      for (int s : wanted)
        if (s == slot)
          view->selectionModel()->select(view->model()->index(r, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  std::string folder() { return dir.path().toStdString(); }
  std::string archivePath() { return folder() + "/archive/records.sqlite"; }
  std::tm pressed{};  // the PC time the batch's file names come from
  std::string batchFile(int slot, const char* ext = "txt") {
    const std::tm& t = pressed;
    char name[128];
    std::snprintf(name, sizeof name, "/Records-%s-%d-%d-%d-%d-%d-%d.%s", address(slot).c_str(), t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ext);
    return folder() + name;
  }
  bool shownText(const std::string& text) {
    for (const std::string& s : op.texts())
      if (s == text) return true;
    return false;
  }
  int countShown(const std::string& text) {
    int n = 0;
    for (const std::string& s : op.texts()) n += s == text;
    return n;
  }
  // Page `slot` downloads its records as text to `path`, as the operator does it.
  void pageDownload(int slot, const std::string& path) {
    op.files.push_back(path);
    pageOf(slot)->onDownloadRecord();
  }
};

TEST_F(AllDevicesTest, RowsShowEachSlotAsItsPageDoesAndTheSilentAndDriftingOnesStandOut) {
  QTableView* view = all->table();
  EXPECT_EQ(view->accessibleName(), "Devices");
  EXPECT_EQ(all->windowTitle(), "All Devices");
  ASSERT_EQ(rows().size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const FleetRow& r = rows()[static_cast<size_t>(i)];
    EXPECT_EQ(r.slot, i);  // slot order
    EXPECT_EQ(r.cells[COL_ADDRESS], address(i));
    EXPECT_EQ(r.cells[COL_DROPS], "0");
    if (i >= LIVE) {
      EXPECT_EQ(r.cells[COL_STATUS], "Connecting...") << i;
      EXPECT_EQ(r.cells[COL_FIRMWARE], "-");
      EXPECT_EQ(r.cells[COL_LAST_REPLY], "-");
      EXPECT_TRUE(r.silent);
      EXPECT_EQ(r.cells[COL_ATTENTION], "Not answering");
      continue;
    }
    EXPECT_EQ(r.cells[COL_STATUS], "Connected Device") << i;
    EXPECT_EQ(r.cells[COL_FIRMWARE], "TARVO-SIM 2.4.1");
    EXPECT_EQ(r.cells[COL_RECORDS], i == EMPTY_LOG ? "0" : std::to_string(dev[i]->recordCount)) << i;
    EXPECT_LE(std::stoi(r.cells[COL_LAST_REPLY]), 1);
    EXPECT_FALSE(r.silent) << i;
    int64_t offset = std::stoll(r.cells[COL_OFFSET]);
    if (i == CLOCK_AHEAD) {
      EXPECT_NEAR(offset, 600, 3);
      EXPECT_TRUE(r.clockOff);
      EXPECT_EQ(r.cells[COL_ATTENTION], "Clock off");
    } else {
      EXPECT_NEAR(offset, 0, 3) << i;
      EXPECT_FALSE(r.clockOff) << i;
      EXPECT_EQ(r.cells[COL_ATTENTION], "");
    }
  }
  // Standing out is shown by a tint as well as by the text.
  QAbstractItemModel* m = all->model();
  EXPECT_TRUE(m->index(LIVE, COL_ADDRESS).data(Qt::BackgroundRole).isValid());
  EXPECT_TRUE(m->index(CLOCK_AHEAD, COL_RECORDS).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(m->index(0, COL_ADDRESS).data(Qt::BackgroundRole).isValid());

  // Clock, doors and counters are what the device's own page shows.
  for (int i : {0, CLOCK_AHEAD, EMPTY_LOG}) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          tick();
          const FleetRow& r = row(i);
          int on = 0, off = 0;
          std::string doors;
          for (int d = 1; d <= 4; ++d) {
            on += label(i, QString("Get on: %1").arg(d)).toInt();
            off += label(i, QString("Get off: %1").arg(d)).toInt();
            auto* g =
                qobject_cast<QGroupBox*>(findNamed<QLabel>(pageOf(i), QString("Get on: %1").arg(d))->parentWidget());
            doors += (d > 1 ? " " : "") + std::string(g->title().endsWith("-on") ? "on" : "off");
          }
          return r.cells[COL_CLOCK] == label(i, "clock").toStdString() && r.cells[COL_GET_ON] == std::to_string(on) &&
                 r.cells[COL_GET_OFF] == std::to_string(off) && r.cells[COL_DOORS] == doors;
        },
        5000))
        << i;
  }

  // A device that goes silent stands out within a few seconds; its drop is counted.
  server.dropConnections();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tick();
        return row(0).cells[COL_DROPS] == "1" && row(0).silent;
      },
      5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tick();
        return !row(0).silent;
      },
      5000));

  // Sorting by a column orders by its value; the model keeps slot order.
  view->sortByColumn(COL_RECORDS, Qt::DescendingOrder);
  QAbstractItemModel* shown = view->model();
  EXPECT_EQ(shown->index(15, COL_RECORDS).data().toString(), "-");
  for (int r = 1; r < shown->rowCount(); ++r)
    EXPECT_GE(shown->index(r - 1, COL_RECORDS).data(FleetTableModel::SORT_ROLE).toLongLong(),
              shown->index(r, COL_RECORDS).data(FleetTableModel::SORT_ROLE).toLongLong());
  view->sortByColumn(COL_ADDRESS, Qt::AscendingOrder);
  EXPECT_EQ(shown->index(0, COL_ADDRESS).data().toString().toStdString(), address(0));

  // Double-click: that device's tab comes to the front.
  for (int slot : {9, 2}) {
    QModelIndex at;
    for (int r = 0; r < shown->rowCount(); ++r)
      if (shown->index(r, 0).data(FleetTableModel::SLOT_ROLE).toInt() == slot) at = shown->index(r, COL_STATUS);
    emit view->doubleClicked(at);
    EXPECT_EQ(window->tabSheet()->tabText(window->tabSheet()->currentIndex()).toStdString(), address(slot));
  }
}

TEST_F(AllDevicesTest, SetTimeGoesToTheChosenConnectedDevicesOnlyOrToAllWhenNoneIsChosen) {
  QPushButton* setTime = findNamed<QPushButton>(all, "Set Time");
  ASSERT_NE(setTime, nullptr);
  auto setTimes = [&](int i) {
    std::vector<Bytes> got;
    for (const auto& r : dev[i]->received())
      if (r.code == CMD_SET_CLOCK) got.push_back(r.payload);
    return got;
  };
  for (auto& d : dev) d->clearReceived();
  choose({1, 4, 13});
  setTime->click();
  const Bytes expected = DeviceClock::fromLocalTime(op.clock).encode();
  ASSERT_TRUE(QTest::qWaitFor([&] { return setTimes(1).size() == 1 && setTimes(4).size() == 1; }, 3000));
  QTest::qWait(300);  // no stray request may arrive: a span for one to come
  for (int i = 0; i < LIVE; ++i) {
    std::vector<Bytes> got = setTimes(i);
    if (i == 1 || i == 4) {
      ASSERT_EQ(got.size(), 1u) << i;
      EXPECT_EQ(got[0], expected) << i;
    } else {
      EXPECT_TRUE(got.empty()) << i;
    }
  }

  for (auto& d : dev) d->clearReceived();
  all->table()->clearSelection();
  setTime->click();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < LIVE; ++i)
          if (setTimes(i).size() != 1) return false;
        return true;
      },
      3000));
  EXPECT_EQ(setTimes(CLOCK_AHEAD)[0], expected);
  // The window tells when every device it went to shows the PC's time, the one ahead too.
  QLabel* note = all->findChild<QLabel*>("timeNote");
  ASSERT_NE(note, nullptr);
  const std::string done =
      "Time set: " + std::to_string(LIVE) + " of " + std::to_string(LIVE) + " devices show the PC's time";
  EXPECT_TRUE(QTest::qWaitFor([&] { return note->text().toStdString() == done; }, 10000)) << note->text().toStdString();
}

TEST_F(AllDevicesTest, DownloadWritesEveryConnectedDeviceAsItsPageWouldAndSumsUp) {
  QPushButton* download = findNamed<QPushButton>(all, "Download Records");
  ASSERT_NE(download, nullptr);
  ASSERT_NE(findNamed<QRadioButton>(all, "txt"), nullptr);
  // Page 2 asks first, and its device is slow: the window's request waits behind it.
  dev[2]->records.replyDelayMs = 400;
  pageDownload(2, folder() + "/page-2.txt");
  op.files.push_back(folder());
  pressed = op.clock;
  download->click();
  EXPECT_EQ(op.folderDialogs, 1);
  tick();
  EXPECT_EQ(row(2).cells[COL_DOWNLOAD], "waiting");
  EXPECT_EQ(row(LIVE).cells[COL_DOWNLOAD], "not connected");
  EXPECT_FALSE(download->isEnabled());
  // Meanwhile page 6 asks too: its reply goes to its own file.
  pageDownload(6, folder() + "/page-6.txt");

  const std::string summary = "11 written, 1 failed, 4 not connected\n" + folder();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(summary); }, 15000));
  EXPECT_EQ(countShown(summary), 1);
  EXPECT_TRUE(download->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return countShown("Download is done!") == 2; }, 5000));
  // Every reply also went into the archive, whether the window or the page asked for it.
  ASSERT_NE(archiveFeed(), nullptr);
  archiveFeed()->waitIdle();
  {
    auto archive = openSqliteArchive(archivePath());
    std::map<std::string, size_t> archived;
    for (const DeviceEntry& d : archive->devices()) {
      EXPECT_FALSE(d.device.firmware.empty()) << d.device.address;
      archive->records(d.key, 0, 99991231, [&](const CountRecord&) { ++archived[d.device.address]; });
    }
    for (int i = 0; i < LIVE; ++i)
      EXPECT_EQ(archived[address(i)], i == DROPS || i == EMPTY_LOG ? 0u : static_cast<size_t>(dev[i]->recordCount))
          << i;
  }
  tick();
  for (int i = 0; i < 16; ++i) {
    const std::string& state = row(i).cells[COL_DOWNLOAD];
    if (i >= LIVE)
      EXPECT_EQ(state, "not connected");
    else if (i == DROPS)
      EXPECT_EQ(state, "failed: link dropped");
    else
      EXPECT_EQ(state, "written, " + std::to_string(i == EMPTY_LOG ? 0 : dev[i]->recordCount) + " records") << i;
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(batchFile(i))), i < LIVE && i != DROPS) << i;
  }

  // Each file is byte for byte what the device's own page writes for it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tick();
        return row(DROPS).cells[COL_DROPS] == "1" && !row(DROPS).silent;
      },
      8000));
  EXPECT_EQ(readFile(folder() + "/page-2.txt"), readFile(batchFile(2)));
  EXPECT_EQ(readFile(folder() + "/page-6.txt"), readFile(batchFile(6)));
  QDir ref(dir.path());
  ref.mkdir("ref");
  for (int i = 0; i < LIVE; ++i)
    if (i != DROPS && i != 2 && i != 6) pageDownload(i, folder() + "/ref/" + address(i) + ".txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return countShown("Download is done!") == 2 + LIVE - 3; }, 10000));
  for (int i = 0; i < LIVE; ++i) {
    if (i == DROPS || i == 2 || i == 6) continue;
    std::string mine = readFile(batchFile(i));
    EXPECT_EQ(mine, readFile(folder() + "/ref/" + address(i) + ".txt")) << i;
    EXPECT_GT(mine.size(), i == EMPTY_LOG ? 0u : 60u * 40u) << i;
  }
  // Nothing but the finished files: no temporary file was left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), static_cast<qsizetype>(LIVE - 1 + 2));

  // The chosen rows and the other format: one workbook, the others not asked.
  findNamed<QRadioButton>(all, "excel")->setChecked(true);
  choose({4});
  op.files.push_back(folder());
  pressed = op.clock;
  download->click();
  const std::string second = "1 written, 0 failed, 0 not connected\n" + folder();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(second); }, 10000));
  EXPECT_EQ(readFile(batchFile(4, "xlsx")).substr(0, 2), "PK");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(batchFile(5, "xlsx"))));
}

// A device that answers its records far too late, one that never does: their rows fail, the sum
// comes, and the late reply is written nowhere; a page's own download is told to the operator.
TEST_F(AllDevicesTest, ADownloadWhoseReplyHasNotBegunInTimeFailsAndItsLateReplyIsNotWritten) {
  constexpr int LATE = 1, NEVER = 3, PAGE = 2;
  auto answerIn = [&](int slot, int ms) {
    std::lock_guard<std::mutex> l(dev[slot]->mutex);
    dev[slot]->records.lateReplyMs = ms;
  };
  // Four times the wait: a slow build's receive threads spend much of it in handlers, which is not
  // counted against a reply.
  answerIn(LATE, 12000);
  answerIn(NEVER, 3600 * 1000);
  answerIn(PAGE, 12000);
  pageDownload(PAGE, folder() + "/page-2.txt");
  choose({LATE, NEVER, 4});
  op.files.push_back(folder());
  pressed = op.clock;
  findNamed<QPushButton>(all, "Download Records")->click();

  const std::string summary = "1 written, 2 failed, 0 not connected\n" + folder();
  // The page and the batch each give up on their own timer; either may tell first.
  const std::string gone = "The device went away before the records came; nothing was saved.";
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(summary) && shownText(gone); }, 15000))
      << "summary shown: " << shownText(summary) << ", page told: " << shownText(gone);
  EXPECT_TRUE(findNamed<QPushButton>(all, "Download Records")->isEnabled());
  tick();
  EXPECT_EQ(row(LATE).cells[COL_DOWNLOAD], "failed: no reply");
  EXPECT_EQ(row(NEVER).cells[COL_DOWNLOAD], "failed: no reply");
  EXPECT_EQ(row(4).cells[COL_DOWNLOAD], "written, " + std::to_string(dev[4]->recordCount) + " records");
  EXPECT_EQ(row(LATE).cells[COL_STATUS], "Connected Device");  // the link itself stayed up

  // The late replies come, and go nowhere.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return window->slotTable().slot(LATE).records.owed() == 0 && window->slotTable().slot(PAGE).records.owed() == 0;
      },
      20000));
  QTest::qWait(200);  // a reply taken by anyone would be written by now
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(batchFile(LATE))));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(batchFile(NEVER))));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder() + "/page-2.txt")));
  EXPECT_EQ(countShown("Download is done!"), 0);
  EXPECT_EQ(countShown(gone), 1);

  // The next download from the late device, now answering at once, is written as ever.
  answerIn(LATE, 0);
  choose({LATE});
  op.files.push_back(folder());
  pressed = op.clock;
  findNamed<QPushButton>(all, "Download Records")->click();
  const std::string again = "1 written, 0 failed, 0 not connected\n" + folder();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(again); }, 10000));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(batchFile(LATE))));
}

TEST_F(AllDevicesTest, ClosingWhileDownloadingAsksAndYesLeavesNoFile) {
  for (auto& d : dev) d->records.replyDelayMs = 600;
  op.files.push_back(folder());
  all->onDownloadRecords();
  ASSERT_TRUE(all->downloading());
  op.answers = {false};
  all->close();
  EXPECT_TRUE(all->isVisible());
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_TRUE(op.shown[0].question);
  EXPECT_EQ(op.shown[0].title, "Warning");
  EXPECT_EQ(op.shown[0].text, "Downloads are still running. Abandon them?");
  EXPECT_EQ(op.shown[0].defaultAnswer, Answer::No);  // Enter keeps the downloads
  op.answers = {true};
  all->close();
  EXPECT_FALSE(all->isVisible());
  EXPECT_FALSE(all->downloading());
  // The replies still come; none of them is written anywhere, and no page takes them.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < LIVE; ++i)
          if (window->slotTable().slot(i).records.owed() != 0) return false;
        return true;
      },
      10000));
  QTest::qWait(200);  // a page that took a reply would be writing by now
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_EQ(op.shown.size(), 2u);

  // Open again: no download state left, and a close without downloads asks nothing.
  all = window->showAllDevices();
  tick();
  EXPECT_EQ(row(0).cells[COL_DOWNLOAD], "");
  all->close();
  EXPECT_EQ(op.shown.size(), 2u);
}

// The folder dialog says what the folder is for, in each language.
TEST_F(AllDevicesTest, TheFolderDialogAsksForTheFolderOfTheRecords) {
  const tarvo::testing::LanguageGuard language;
  const std::pair<int, const char*> cases[] = {{0, "Elija la carpeta para los registros"},
                                               {1, "选择保存记录的文件夹"},
                                               {2, "Choose the folder for the records"}};
  for (const auto& [lang, title] : cases) {
    setLanguageId(lang);
    all->onDownloadRecords();  // no answer scripted: the dialog is cancelled
    EXPECT_EQ(op.folderTitle, title) << lang;
  }
  setLanguageId(2);
  EXPECT_EQ(op.folderDialogs, 3);
  EXPECT_FALSE(all->downloading());
}

// The real question box: open when the downloads end, it closes by itself, the sum is shown and
// the window closes as the operator asked; nothing was abandoned.
TEST_F(AllDevicesTest, TheAbandonQuestionClosesItselfWhenTheDownloadsEnd) {
  for (auto& d : dev) d->records.replyDelayMs = 600;
  op.files.push_back(folder());
  pressed = op.clock;
  all->onDownloadRecords();
  ASSERT_TRUE(all->downloading());
  setOperator(nullptr);  // the Qt boxes from here on
  bool asked = false, stillOpen = false;
  QString summary;
  QElapsedTimer since;
  since.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (box->text() == "Downloads are still running. Abandon them?") {
      asked = true;
      // Left unanswered; only a box that never closes is answered, so the test ends.
      if (since.elapsed() > 20000) {
        stillOpen = true;
        box->done(QMessageBox::No);
      }
      return;
    }
    summary = box->text();
    box->accept();
  });
  poll.start(20);
  all->close();
  poll.stop();
  setOperator(&op);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(stillOpen);
  EXPECT_FALSE(all->isVisible());
  EXPECT_FALSE(all->downloading());
  EXPECT_EQ(summary.toStdString(), "11 written, 1 failed, 4 not connected\n" + folder());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(batchFile(0))));
}

// A width the operator gives a column stays through refreshes that change the texts; the other
// columns grow to a longer text and never shrink back.
TEST_F(AllDevicesTest, ColumnsKeepTheirWidthBetweenRefreshes) {
  QHeaderView* header = all->table()->horizontalHeader();
  const int widened = header->sectionSize(COL_ADDRESS) + 57;
  header->resizeSection(COL_ADDRESS, widened);  // as a drag of the heading's edge does
  const int status = header->sectionSize(COL_STATUS);
  const int download = header->sectionSize(COL_DOWNLOAD);
  for (auto& d : dev) d->records.replyDelayMs = 300;
  op.files.push_back(folder());
  all->onDownloadRecords();  // the download column fills, then changes, then the batch ends
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tick();
        EXPECT_EQ(header->sectionSize(COL_ADDRESS), widened);
        EXPECT_GE(header->sectionSize(COL_STATUS), status);
        return !all->downloading();
      },
      15000));
  tick();
  EXPECT_EQ(header->sectionSize(COL_ADDRESS), widened);
  EXPECT_GE(header->sectionSize(COL_STATUS), status);
  EXPECT_GE(header->sectionSize(COL_DOWNLOAD), download);
  EXPECT_GE(header->sectionSize(COL_DOWNLOAD),
            static_cast<QAbstractItemView*>(all->table())->sizeHintForColumn(COL_DOWNLOAD));
}

// Escape closes the window; Ctrl+Q from it, while downloads run, asks first: No keeps both windows
// and the downloads, Yes abandons them and closes both.
TEST_F(AllDevicesTest, EscapeClosesAndCtrlQAsksWhileDownloading) {
  QTest::keyClick(all->table(), Qt::Key_Escape);
  EXPECT_FALSE(all->isVisible());
  EXPECT_TRUE(op.shown.empty());

  window->show();
  all = window->showAllDevices();
  ASSERT_TRUE(QTest::qWaitForWindowActive(all));
  for (auto& d : dev) d->records.replyDelayMs = 600;
  op.files.push_back(folder());
  all->onDownloadRecords();
  ASSERT_TRUE(all->downloading());
  op.answers = {false};
  QTest::keyClick(all->table(), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(op.shown[0].text, "Downloads are still running. Abandon them?");
  EXPECT_TRUE(all->isVisible());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(all->downloading());
  op.answers = {true};
  QTest::keyClick(all->table(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(op.shown.size(), 2u);
  EXPECT_FALSE(all->isVisible());
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
