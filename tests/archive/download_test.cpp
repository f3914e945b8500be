// A record download also lands in the archive, on the archive's own thread, and a failing
// archive neither stops the file nor goes untold.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <algorithm>
#include <atomic>
#include <thread>

#include "../support/LanguageGuard.h"
#include "../support/OnReceiveThread.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "../records/TempDir.h"
#include "ArchiveRecords.h"
#include "app/Texts.h"
#include "app/ui/UiThread.h"
#include "archive/ui/ArchiveSetup.h"
#include "records/ui/RecordDownload.h"

using namespace tarvo;
using tarvo::testing::onReceiveThread;

namespace {

// Sends nothing and returns 1 for each packet, so a download's request gets no answer and the
// tests hand the reply to onRecords themselves.
struct FakeSender : PacketSender {
  int sendPacket(PacketHeader, ByteView) override { return 1; }
};

// Stands in for a live page: slot 0, always connected, with no widget. The device member is open
// to change, so a test can give the page another identity between two downloads.
struct FakePage : PageContext {
  FakeSender link;
  AppConfig cfg;
  ArchiveDevice device{"127.0.0.1", "V3.0.10", "", ""};
  int slotIndex() const override { return 0; }
  bool slotConnected() const override { return true; }
  PacketSender* sender() override { return &link; }
  void onUi(const std::function<void()>& fn) override { runOnUi(fn); }
  QWidget* widget() override { return nullptr; }
  const AppConfig& config() const override { return cfg; }
  ArchiveDevice archiveDevice() const override { return device; }
};

// The encoded records back to back, with no count in front; that is why onRecords is given the
// number of records separately.
Bytes payloadOf(const std::vector<CountRecord>& log) {
  Bytes p;
  for (const CountRecord& r : log) {
    Bytes b = r.encode();
    p.insert(p.end(), b.begin(), b.end());
  }
  return p;
}

// Members are destroyed in reverse order, so the language guard, declared first, goes last.
// TearDown has already ended the feed by the time the temporary folder goes.
struct ArchivedDownload : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  tarvo::testing::ScriptedOperator op;
  FakePage page;
  recordtest::TempDir dir;
  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<ArchiveFeed> feed;
  // The application must exist before the first widget is created. Language 2 is the one whose
  // texts the expectations spell out.
  void SetUp() override {
    tarvo::testing::app();
    window = std::make_unique<QMainWindow>();
    setOperator(&op);
    setLanguageId(2);
  }
  void TearDown() override {
    // The global pointer doesn't own the feed, so it is cleared before the feed is destroyed. The
    // window goes after the feed, which was started with a pointer to it.
    setArchiveFeed(nullptr);
    feed.reset();
    window.reset();
    setOperator(nullptr);
  }
  // Must run before download(), which dereferences feed.
  void start(const std::string& url) {
    AppConfig c;
    c.archiveUrl = url;
    feed = startArchiveFeed(c, window.get());
    setArchiveFeed(feed.get());
  }
  // Presses the button, lets the reply arrive on a receive thread, waits for the archive.
  void download(const std::string& file, const std::vector<CountRecord>& log, int format = 0) {
    op.files = {dir.file(file)};
    RecordDownload d(page);
    d.onDownloadPressed(format);
    Bytes payload = payloadOf(log);
    onReceiveThread([&] { d.onRecords(payload, static_cast<int32_t>(log.size())); });
    // Waiting comes before processing events: a notice the archive thread queues while storing
    // would be missed the other way round.
    feed->waitIdle();
    QCoreApplication::processEvents();  // the archive's notice is queued to the UI thread
  }
};

}  // namespace

TEST_F(ArchivedDownload, EveryRecordOfTheReplyWithTheDevice) {
  start("sqlite:" + dir.file("a.sqlite"));
  // 123 ids are three full rounds of the 41 type codes.
  std::vector<CountRecord> log = archivetest::deviceLog(1, 123);  // unknown types included
  download("r.txt", log);
  page.device.mac = "00-1a-2b-3c-4d-5e";
  page.device.deviceId = "BUS-17";
  // Ids 100 to 150 overlap the first download by 24 identical records. They still count again,
  // because the page now reports a MAC and a device id and so the records belong to another
  // device: 123 + 51 = 174, not 150.
  download("r.xlsx", archivetest::deviceLog(100, 150), 1);
  EXPECT_EQ(op.texts(), (std::vector<std::string>{"Download is done!", "Download is done!"}));
  EXPECT_TRUE(std::filesystem::exists(dir.file("r.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("r.xlsx")));
  auto store = openSqliteArchive(dir.file("a.sqlite"));
  EXPECT_EQ(store->recordCount(), 123 + 51);
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].device, (ArchiveDevice{"127.0.0.1", "V3.0.10", "", ""}));
  EXPECT_EQ(devices[1].device, (ArchiveDevice{"127.0.0.1", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"}));
}

TEST_F(ArchivedDownload, BrokenArchiveStillWritesTheFileAndTellsWhy) {
  const std::string path = dir.file("broken.sqlite");
  // The text has no SQLite header, so SQLite refuses the file with the words that end the expected
  // notice.
  recordtest::writeAll(path, "not a database at all, for sure, not at all......................................");
  start("sqlite:" + path);
  download("r.txt", archivetest::deviceLog(1, 40));
  // The archive works beside the file, so its notice may come before or after the file's.
  std::vector<std::string> texts = op.texts();
  // Sorting makes the order fixed: "Download" comes before "The records".
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Download is done!", "The records archive was not updated: the archive file " +
                                                               path + ": file is not a database"}));
  // The text file leaves out types it has no word for, so the id looked up must have a named type;
  // id 37 has type 37.
  EXPECT_NE(recordtest::readAll(dir.file("r.txt")).find("00000037|"), std::string::npos);

  // Mended: the next download is archived.
  std::filesystem::remove(path);
  // The same feed goes on without another start(), so it has to recover by itself once the bad
  // file is gone. Both downloads carry the same 40 records from the same device, so the count
  // alone doesn't tell whether the first was stored as well.
  download("s.txt", archivetest::deviceLog(1, 40));
  EXPECT_EQ(openSqliteArchive(path)->recordCount(), 40);
}

TEST_F(ArchivedDownload, ArchiveOffStoresNothing) {
  AppConfig c;
  c.archiveEnabled = false;
  c.archiveUrl = "sqlite:" + dir.file("off.sqlite");
  // With the archive off there is no feed at all, so this test runs the download by hand instead
  // of through download(), which needs one.
  EXPECT_EQ(startArchiveFeed(c, window.get()), nullptr);
  op.files = {dir.file("r.txt")};
  RecordDownload d(page);
  d.onDownloadPressed(0);
  Bytes payload = payloadOf(archivetest::deviceLog(1, 5));
  onReceiveThread([&] { d.onRecords(payload, 5); });
  EXPECT_TRUE(std::filesystem::exists(dir.file("r.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("off.sqlite")));
}

TEST(ArchiveConfig, Keys) {
  struct Case {
    const char* ini;
    bool enabled;
    const char* url;
  } cases[] = {
      {"", true, ""},
      {"[Archive]\nEnabled=0\n", false, ""},
      {"[archive]\nenabled=1\nurl=sqlite:/srv/a.sqlite\n", true, "sqlite:/srv/a.sqlite"},
      {"[Archive]\nUrl=postgresql://depot@127.0.0.1:5432/records\n", true, "postgresql://depot@127.0.0.1:5432/records"},
  };
  // Section and key names match in either case, as the rows with Archive and archive show, and the
  // archive stays on unless Enabled=0 turns it off. A URL comes back whole, with its colons,
  // slashes and @.
  for (const Case& c : cases) {
    AppConfig cfg = AppConfig::fromIni(IniFile::parse(c.ini));
    EXPECT_EQ(cfg.archiveEnabled, c.enabled) << c.ini;
    EXPECT_EQ(cfg.archiveUrl, c.url) << c.ini;
  }
}
