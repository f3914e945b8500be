// A client killed (SIGKILL) right after "Download is done!" for eight buses, while its archive
// was busy, and started again: every record of every bus is in the archive, once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "ArchiveBackends.h"
#include "ArchiveRecords.h"
#include "archive/ArchiveSpool.h"
#include "devsim/RecordSim.h"

using namespace tarvo;
using namespace archivetest;

namespace {

constexpr int BUSES = 8;

struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string buffered;
  // Runs the client helper with its standard output on a pipe.
  Child(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (out >= 0) ::close(out);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // The next line it printed, or nullopt when it printed none in time or ended.
  std::optional<std::string> line(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      size_t nl = buffered.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        return l;
      }
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return std::nullopt;
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) return std::nullopt;
      char buf[4096];
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffered.append(buf, static_cast<size_t>(n));
    }
  }
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Keeps every other writer out of the archive until released: a store that takes long.
struct ArchiveHeld {
  const TestArchive& archive;
  sqlite3* file = nullptr;
  PGconn* server = nullptr;
  explicit ArchiveHeld(const TestArchive& a) : archive(a) {
    if (a.backend == Backend::Sqlite) {
      sqlite3_open(a.sqlitePath().c_str(), &file);
      EXPECT_EQ(sqlite3_exec(file, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      server = adminConnection(a.db);
      PQclear(PQexec(server, "BEGIN"));
      PGresult* r = PQexec(server, "LOCK TABLE record IN EXCLUSIVE MODE");
      EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK);
      PQclear(r);
    }
  }
  ~ArchiveHeld() { release(); }
  void release() {
    if (file) sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr), sqlite3_close(file), file = nullptr;
    if (server) PQclear(PQexec(server, "ROLLBACK")), PQfinish(server), server = nullptr;
  }
};

class KilledClient : public ::testing::TestWithParam<Backend> {
 protected:
  TestArchive archive{GetParam()};
};

}  // namespace

TEST_P(KilledClient, EveryRecordStoredOnceAfterTheRestart) {
  archive.open();  // the schema is in place; only the stores will wait
  ::setenv("XDG_DATA_HOME", archive.dir.file("data").c_str(), 1);  // the server's spool lives there
  const std::string spool = spoolFolderFor(archive.url());
  const std::string files = archive.dir.file("");
  {
    ArchiveHeld held(archive);
    Child client({TARVO_SPOOL_CLIENT, archive.url(), std::to_string(BUSES), files});
    ASSERT_GT(client.pid, 0);
    int done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done < BUSES) {
      std::optional<std::string> l = client.line(deadline);
      ASSERT_TRUE(l) << "the client said \"Download is done!\" " << done << " times";
      done += *l == "Download is done!";
    }
    ::kill(client.pid, SIGKILL);  // at once: no store could have committed
    client.wait();
    EXPECT_EQ(pendingSpoolFiles(spool).size(), static_cast<size_t>(BUSES));
  }
  EXPECT_EQ(archive.open()->recordCount(), 0);
  {
    Child restarted({TARVO_SPOOL_CLIENT, archive.url(), "0", files});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<std::string> l;
    while ((l = restarted.line(deadline)) && *l != "STORED") {
    }
    ASSERT_TRUE(l) << "the restarted client did not store what was waiting";
    EXPECT_EQ(restarted.wait(), 0);
  }
  EXPECT_EQ(pendingSpoolFiles(spool).size(), 0u);
  auto store = archive.open();
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), static_cast<size_t>(BUSES));
  int64_t total = 0;
  for (const DeviceEntry& d : devices) {
    int bus = std::stoi(d.device.deviceId.substr(4));
    std::vector<CountRecord> want = sim::scenarioRecords("default", static_cast<uint32_t>(bus + 1)), got;
    store->records(d.key, 0, 99991231, [&](const CountRecord& r) { got.push_back(r); });
    auto key = [](const CountRecord& r) { return std::make_tuple(recordStamp(r), r.id, r.type); };
    std::sort(want.begin(), want.end(), [&](const CountRecord& a, const CountRecord& b) { return key(a) < key(b); });
    ASSERT_EQ(got.size(), want.size()) << d.device.deviceId;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(sameRecord(got[i], want[i])) << d.device.deviceId << " " << i;
    total += static_cast<int64_t>(got.size());
  }
  EXPECT_EQ(store->recordCount(), total);
  EXPECT_EQ(store->conflictCount(), 0);
  ::unsetenv("XDG_DATA_HOME");
}

INSTANTIATE_TEST_SUITE_P(Backends, KilledClient, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });
