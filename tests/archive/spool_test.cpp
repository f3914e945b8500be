// The spool between a download and its store: on disk before the feed returns, gone once the
// store has committed, stored at the next start when a client died with it, retried when the
// archive cannot be written. Both back ends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "ArchiveBackends.h"
#include "ArchiveRecords.h"
#include "archive/ArchiveFeed.h"
#include "archive/ArchiveSpool.h"

using namespace tarvo;
using namespace archivetest;

namespace {

const ArchiveDevice BUS_A{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"};

Bytes payloadOf(const std::vector<CountRecord>& log) {
  Bytes p;
  for (const CountRecord& r : log) {
    Bytes b = r.encode();
    p.insert(p.end(), b.begin(), b.end());
  }
  return p;
}

class Spool : public ::testing::TestWithParam<Backend> {
 protected:
  TestArchive archive{GetParam()};
  std::string folder() const { return archive.dir.file("spool"); }
  size_t pending() const { return pendingSpoolFiles(folder()).size(); }
};

}  // namespace

TEST(SpoolEntry, RoundTripAndDamagedEntries) {
  SpoolEntry e{{"10.0.0.5", "V2.1-\xB2\xE2", "", ""}, true, deviceLog(1, 50)};
  const std::string bytes = encodeSpoolEntry(e);
  std::optional<SpoolEntry> back = decodeSpoolEntry(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->device, e.device);
  EXPECT_TRUE(back->identityPending);
  ASSERT_EQ(back->records.size(), 50u);
  for (size_t i = 0; i < 50; ++i) EXPECT_TRUE(sameRecord(back->records[i], e.records[i])) << i;
  struct Damage {
    const char* name;
    std::string bytes;
  } damages[] = {
      {"empty", ""},
      {"cut short", bytes.substr(0, bytes.size() - 40)},
      {"one byte changed",
       [&] {
         std::string b = bytes;
         b[40] ^= 1;
         return b;
       }()},
      {"another magic", "TARVO-SPOOL 9\n" + bytes.substr(14)},
      {"a byte more", bytes + "x"},
  };
  for (const Damage& d : damages) EXPECT_FALSE(decodeSpoolEntry(d.bytes)) << d.name;
}

TEST(SpoolEntry, LargeEntryWrittenInPiecesReadsBackWhole) {
  // 5,000 records are 180,000 bytes: the file is written in several pieces, its checksum across them.
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("tarvo-spool-" + std::to_string(::getpid()))).string();
  SpoolEntry e{BUS_A, false, deviceLog(1, 5000)};
  std::string error;
  std::optional<std::string> file = writeSpoolEntry(dir, e, error);
  ASSERT_TRUE(file) << error;
  std::ifstream in(*file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, encodeSpoolEntry(e));
  std::optional<SpoolEntry> back = decodeSpoolEntry(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->device, e.device);
  ASSERT_EQ(back->records.size(), e.records.size());
  for (size_t i = 0; i < e.records.size(); i += 499) EXPECT_TRUE(sameRecord(back->records[i], e.records[i])) << i;
  EXPECT_TRUE(sameRecord(back->records.back(), e.records.back()));
  std::filesystem::remove_all(dir);
}

// Read record by record, an entry hands over the records it holds in order and keeps none; a
// damaged one is refused all the same.
TEST(SpoolEntry, RecordsHandedOverOneAtATimeAndNoneKept) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("tarvo-spool-each-" + std::to_string(::getpid()))).string();
  SpoolEntry e{BUS_A, true, deviceLog(1, 5000)};
  std::string error;
  std::optional<std::string> file = writeSpoolEntry(dir, e, error);
  ASSERT_TRUE(file) << error;
  std::vector<CountRecord> handed;
  std::optional<SpoolEntry> back = readSpoolFile(*file, [&](const CountRecord& r) { handed.push_back(r); });
  ASSERT_TRUE(back);
  EXPECT_EQ(back->device, e.device);
  EXPECT_TRUE(back->identityPending);
  EXPECT_TRUE(back->records.empty());
  ASSERT_EQ(handed.size(), e.records.size());
  for (size_t i = 0; i < handed.size(); ++i) ASSERT_TRUE(sameRecord(handed[i], e.records[i])) << i;
  {
    std::fstream f(*file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100000);
    f.put('\x7f');
  }
  handed.clear();
  EXPECT_FALSE(readSpoolFile(*file, [&](const CountRecord& r) { handed.push_back(r); }));
  std::filesystem::remove_all(dir);
}

namespace {
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}
}  // namespace

// A store that fails part way through an entry throws through its reading: the file is closed all the same.
TEST(SpoolEntry, FileClosedWhenTheRecordsTakerThrows) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("tarvo-spool-throw-" + std::to_string(::getpid()))).string();
  std::string error;
  std::optional<std::string> file = writeSpoolEntry(dir, SpoolEntry{BUS_A, false, deviceLog(1, 500)}, error);
  ASSERT_TRUE(file) << error;
  const int before = openDescriptors();
  size_t taken = 0;
  EXPECT_THROW(readSpoolFile(*file,
                             [&](const CountRecord&) {
                               if (++taken == 10) throw ArchiveError("disk full");
                             }),
               ArchiveError);
  EXPECT_EQ(taken, 10u);
  EXPECT_EQ(openDescriptors(), before);
  std::filesystem::remove_all(dir);
}

TEST(SpoolEntry, FolderBesideTheArchive) {
  EXPECT_EQ(spoolFolderFor("sqlite:/srv/depot/records.sqlite"), "/srv/depot/spool");
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(spoolFolderFor(""), "/data/home/tarvo-client/spool");
  // A server's downloads wait in a folder of that server and database, beside the default file.
  const std::string depot = spoolFolderFor("postgresql://depot@127.0.0.1/records");
  EXPECT_EQ(depot.rfind("/data/home/tarvo-client/spool-", 0), 0u) << depot;
  EXPECT_EQ(depot.size(), std::string("/data/home/tarvo-client/spool-").size() + 16);
  EXPECT_EQ(spoolFolderFor("postgresql://depot@127.0.0.1/records"), depot);
  EXPECT_NE(spoolFolderFor("postgresql://depot@127.0.0.1/other"), depot);
  EXPECT_NE(spoolFolderFor("postgresql://depot@127.0.0.2/records"), depot);
  ::unsetenv("XDG_DATA_HOME");
}

// The entry is on disk when submit returns, while the store is still under way, and removed
// only once it has committed.
TEST_P(Spool, OnDiskBeforeSubmitReturnsAndRemovedAfterTheCommit) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  size_t seenBeforeCommit = 0;
  ArchiveFeed feed(
      [&] {
        auto s = archive.open();
        s->beforeCommit = [&] {
          std::unique_lock<std::mutex> lock(m);
          seenBeforeCommit = pending();
          cv.wait(lock, [&] { return release; });
        };
        return s;
      },
      nullptr, FeedOptions{folder()});
  Bytes payload = payloadOf(deviceLog(1, 300));
  feed.submit(BUS_A, payload, 300);
  EXPECT_EQ(pending(), 1u);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  feed.waitIdle();
  EXPECT_EQ(seenBeforeCommit, 1u);
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(archive.open()->recordCount(), 300);
}

// A store that keeps failing: one notice for the download, one naming the devices that wait,
// pauses that grow, and everything stored once the archive can be written again.
// A spooled download is stored from its file, read again at each attempt: an entry changed on disk
// after a failed attempt is set aside, never stored from what memory once held.
TEST_P(Spool, RetryReadsTheEntryFromItsFile) {
  std::mutex m;
  std::condition_variable cv;
  bool opening = false, release = false;
  std::vector<std::string> failures;
  int opens = 0;
  ArchiveFeed feed(
      [&]() -> std::unique_ptr<ArchiveStore> {
        std::unique_lock<std::mutex> lock(m);
        if (opens++ > 0) return archive.open();
        opening = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        throw ArchiveError("the archive is away");
      },
      [&](const std::string& why) {
        std::lock_guard<std::mutex> lock(m);
        failures.push_back(why);
      },
      FeedOptions{folder(), 60000, 20, 20});
  feed.submit(BUS_A, payloadOf(deviceLog(1, 300)), 300);
  const std::vector<std::string> files = pendingSpoolFiles(folder());
  ASSERT_EQ(files.size(), 1u);
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return opening; }));
    std::fstream f(files[0], std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(200);
    f.put('\x7f');  // inside the records: the checksum no longer holds
    release = true;
  }
  cv.notify_all();
  auto setAside = [&] { return std::filesystem::exists(files[0] + ".unreadable"); };
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !setAside() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  feed.waitIdle();
  EXPECT_TRUE(setAside());
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(archive.open()->recordCount(), 0);
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(failures.size(), 2u);  // the archive away, then the entry that no longer reads
}

TEST_P(Spool, FailedStoreRetriedWithGrowingPauses) {
  using Clock = std::chrono::steady_clock;
  std::mutex m;
  std::vector<Clock::time_point> attempts;
  std::vector<std::string> failures, waiting;
  const int failFor = 4;
  ArchiveFeed feed(
      [&]() -> std::unique_ptr<ArchiveStore> {
        std::lock_guard<std::mutex> lock(m);
        attempts.push_back(Clock::now());
        if (static_cast<int>(attempts.size()) <= failFor) throw ArchiveError("the server went away");
        return archive.open();
      },
      [&](const std::string& why) {
        std::lock_guard<std::mutex> lock(m);
        failures.push_back(why);
      },
      FeedOptions{folder(), 60000, 40, 1000});
  feed.setWaitingNotice([&](const std::string& devices) {
    std::lock_guard<std::mutex> lock(m);
    waiting.push_back(devices);
  });
  feed.submit(BUS_A, payloadOf(deviceLog(1, 100)), 100);
  ArchiveDevice other{"10.0.0.9", "V2", "", ""};
  feed.submit(other, payloadOf(deviceLog(1, 30)), 30);
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (pending() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pending(), 0u);
  feed.waitIdle();
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(archive.open()->recordCount(), 130);
  EXPECT_EQ(failures.size(), 2u);  // each download's first failure, then no more
  EXPECT_EQ(waiting, std::vector<std::string>{"00-1a-2b-3c-4d-5e, 10.0.0.9"});
  ASSERT_GE(attempts.size(), static_cast<size_t>(failFor + 1));
  // The pauses double from 40 ms: the last two waits were at least 40 and then 80 ms (each
  // download's first attempt comes at once, so how many rounds came before depends on timing).
  const size_t n = attempts.size();
  EXPECT_GE(attempts[n - 2] - attempts[n - 3], std::chrono::milliseconds(40));
  EXPECT_GE(attempts[n - 1] - attempts[n - 2], std::chrono::milliseconds(80));
}

// What a killed client left in the spool is stored when the next one starts; an entry written
// before the link told its identity is stored as not identified; a damaged one is set aside.
TEST_P(Spool, EntriesLeftBehindAreStoredAtStart) {
  std::string error;
  ASSERT_TRUE(writeSpoolEntry(folder(), {BUS_A, false, deviceLog(1, 80)}, error)) << error;
  ASSERT_TRUE(writeSpoolEntry(folder(), {{"10.0.0.9", "V2", "00-1a-2b-3c-4d-77", "X"}, true, deviceLog(1, 20)}, error));
  recordtest::writeAll(folder() + "/00000000000000000001-1-0.spool", "not an entry at all");
  std::vector<std::string> failures;
  {
    ArchiveFeed feed([&] { return archive.open(); }, [&](const std::string& why) { failures.push_back(why); },
                     FeedOptions{folder()});
    feed.waitIdle();
  }
  auto store = archive.open();
  EXPECT_EQ(store->recordCount(), 100);
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 2u);
  std::vector<ArchiveDevice> got = {devices[0].device, devices[1].device};
  EXPECT_NE(std::find(got.begin(), got.end(), BUS_A), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), ArchiveDevice{"10.0.0.9", "V2", "", ""}), got.end());
  EXPECT_EQ(pending(), 0u);
  EXPECT_TRUE(std::filesystem::exists(folder() + "/00000000000000000001-1-0.spool.unreadable"));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("00000000000000000001-1-0.spool"), std::string::npos);
}

// Entries that appear while the client runs (another client's, one that could not be stored
// at start) are found on the next look at the folder.
TEST_P(Spool, FolderLookedAtAgainWhileRunning) {
  ArchiveFeed feed([&] { return archive.open(); }, nullptr, FeedOptions{folder(), 50});
  std::string error;
  ASSERT_TRUE(writeSpoolEntry(folder(), {BUS_A, false, deviceLog(1, 40)}, error));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pending() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  feed.waitIdle();
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(archive.open()->recordCount(), 40);
}

INSTANTIATE_TEST_SUITE_P(Backends, Spool, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });
