// A client killed (SIGKILL) right after "Download is done!" for eight buses, while its archive
// was busy, and started again: every record of every bus is in the archive, once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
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
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return std::nullopt;
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) return std::nullopt;
      char buf[4096];
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffered.append(buf, static_cast<size_t>(n));
    }
  }
  // Its exit status, or nullopt when it has not ended by the deadline.
  std::optional<int> wait(std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    for (;;) {
      pid_t got = ::waitpid(pid, &status, WNOHANG);
      if (got == pid) break;
      if (got < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      ::usleep(20000);
    }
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

// The client's sessions on the archive's server, and how many of them wait for a lock.
struct Sessions {
  int all = -1, waiting = -1;
};
Sessions clientSessions(const TestArchive& archive) {
  PGconn* c = adminConnection(archive.db);
  PGresult* r = PQexec(c,
                       "SELECT count(*), count(*) FILTER (WHERE wait_event_type = 'Lock') FROM pg_stat_activity"
                       " WHERE datname = current_database() AND application_name = 'tarvo-client'");
  Sessions n;
  if (PQresultStatus(r) == PGRES_TUPLES_OK) n = {std::atoi(PQgetvalue(r, 0, 0)), std::atoi(PQgetvalue(r, 0, 1))};
  PQclear(r);
  PQfinish(c);
  return n;
}

// What every session of the archive is doing, for a failure's message: who waits on which lock.
std::string sessionsOf(const TestArchive& archive) {
  if (archive.backend != Backend::Postgres) return "";
  PGconn* c = adminConnection(archive.db);
  PGresult* r =
      PQexec(c,
             "SELECT a.pid, a.application_name, a.state, coalesce(a.wait_event_type, '') || ':' ||"
             " coalesce(a.wait_event, ''), now() - a.xact_start, left(a.query, 80),"
             " (SELECT string_agg(l.locktype || ' ' || l.mode || (CASE WHEN l.granted THEN '' ELSE ' WAITING' END),"
             "   ', ') FROM pg_locks l WHERE l.pid = a.pid)"
             " FROM pg_stat_activity a WHERE a.datname = current_database() AND a.pid <> pg_backend_pid()");
  std::string out = "\nsessions of the archive:";
  for (int i = 0; i < PQntuples(r); ++i) {
    out += "\n ";
    for (int col = 0; col < PQnfields(r); ++col) out += std::string(" | ") + PQgetvalue(r, i, col);
  }
  PQclear(r);
  PQfinish(c);
  return out;
}

// Polls `done` every 20 ms until it holds or `seconds` have passed; true when it held.
bool waitUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(20000);
  }
  return true;
}

class KilledClient : public ::testing::TestWithParam<Backend> {
 protected:
  TestArchive archive{GetParam()};
};

}  // namespace

TEST_P(KilledClient, EveryRecordStoredOnceAfterTheRestart) {
  archive.open();                                                  // the schema is in place; only the stores will wait
  ::setenv("XDG_DATA_HOME", archive.dir.file("data").c_str(), 1);  // the server's spool lives there
  const std::string spool = spoolFolderFor(archive.url());
  const std::string files = archive.dir.file("");
  {
    ArchiveHeld held(archive);
    Child client({TARVO_SPOOL_CLIENT, archive.url(), std::to_string(BUSES), files});
    ASSERT_GT(client.pid, 0);
    int done = 0;
    std::string said;  // every text it showed, for a failure's message
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (done < BUSES) {
      std::optional<std::string> l = client.line(deadline);
      ASSERT_TRUE(l) << "the client said \"Download is done!\" " << done << " times; it said:" << said;
      said += "\n  " + *l;
      done += *l == "Download is done!";
    }
    if (archive.backend == Backend::Postgres) {
      // Killed while its first store waits for the held table, holding the bus it wrote.
      ASSERT_TRUE(waitUntil([&] { return clientSessions(archive).waiting == 1; }, 120)) << sessionsOf(archive);
    }
    ::kill(client.pid, SIGKILL);  // no store could have committed
    ASSERT_TRUE(client.wait(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    EXPECT_EQ(pendingSpoolFiles(spool).size(), static_cast<size_t>(BUSES));
    if (archive.backend == Backend::Postgres) {
      // The server ends the dead client's session on its own, long before the table is let go:
      // a bus it wrote is not kept from the next store.
      EXPECT_TRUE(waitUntil([&] { return clientSessions(archive).all == 0; }, 60)) << sessionsOf(archive);
    }
  }
  EXPECT_EQ(archive.open()->recordCount(), 0);
  {
    Child restarted({TARVO_SPOOL_CLIENT, archive.url(), "0", files});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::optional<std::string> l;
    std::string told;  // what it showed the operator meanwhile (a store that failed)
    while ((l = restarted.line(deadline)) && *l != "STORED") told += "\n  " + *l;
    ASSERT_TRUE(l) << "the restarted client did not store what was waiting; it said:" << told << sessionsOf(archive);
    EXPECT_EQ(told, "");
    EXPECT_EQ(restarted.wait(std::chrono::steady_clock::now() + std::chrono::seconds(120)), std::optional<int>(0))
        << "the restarted client stored but did not end";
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
