// The records archive against its baselines, on SQLite and (given a server) PostgreSQL:
//   store:  ArchiveStore::store of the largest reply (174,762 records) into a fresh archive
//           vs a bare loop of prepared inserts of the same rows in one transaction;
//           then the same reply again (every record known: nothing added)
//   spool:  the same store behind its spool entry (written whole and flushed to disk before the
//           store, removed after it), against the store alone
//   chart:  the window's query and summary for one device and one month over 1,000,000
//           archived records
// Usage: archive_bench [--pg CONNINFO]   (bench/archive/run.sh starts a throw-away server)
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/ArchiveSpool.h"
#include "archive/ArchiveStore.h"
#include "archive/ArchiveSummary.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

// Times the archive's operations on one database at a time and prints them beside their baselines.
// main() describes each database as a Backend; run() drives it with records made by log(), times
// each step with ms() and reports the best round. The bare loops create no tables, so each needs a
// reset and then an open before it. run() returns its best store time, from which main() compares
// the two databases.
constexpr size_t LARGEST_REPLY = 174762;
constexpr size_t CHART_RECORDS = 1000000;
const ArchiveDevice BUS{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"};

// `n` records from id `first`, spread evenly over May 2013; mostly boardings, as a log is.
std::vector<CountRecord> log(size_t first, size_t n, size_t spreadOver) {
  std::vector<CountRecord> v(n);
  for (size_t i = 0; i < n; ++i) {
    CountRecord& r = v[i];
    // Counts over the whole series, so ids, types and times carry on from one batch to the next: a
    // batch with `first` 174762 begins at id 174763.
    size_t k = first + i;
    r.id = static_cast<int32_t>(k + 1);
    // Of every ten records, eight get a type from 7 to 10, one gets 14 and one 19. For k = 23, 23
    // % 10 is 3, so the type is 7 + 23 % 4 = 10; k = 28 gives 14.
    r.type = static_cast<int8_t>(k % 10 < 8 ? 7 + k % 4 : (k % 10 == 8 ? 14 : 19));
    // Multiplies before dividing, or the integer division would lose the fraction. With k = 500000
    // of 1000000 this is second 1339200, which is day 16 at 12:00:00. k must stay below
    // spreadOver, or the day would pass 31.
    long second = static_cast<long>(k * (31L * 86400) / spreadOver);
    r.year = 13;
    r.month = 5;
    r.day = static_cast<int8_t>(1 + second / 86400);
    r.hour = static_cast<int8_t>(second / 3600 % 24);
    r.minute = static_cast<int8_t>(second / 60 % 60);
    r.second = static_cast<int8_t>(second % 60);
    r.validity = 'A';
    r.inCount = static_cast<int32_t>(k % 7);
    r.outCount = static_cast<int32_t>(k % 5);
    r.latitude = 2234.5678f;
    r.longitude = 11358.1234f;
    r.speed = 32.5f;
    r.latitudeHemisphere = 'N';
    r.longitudeHemisphere = 'E';
  }
  return v;
}

// Elapsed time rather than CPU time, so waiting for the disk or the server counts. The steady
// clock is not moved by changes to the system time.
double ms(const std::function<void()>& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The fastest round is the one least disturbed by other work on the machine. `v` must not be
// empty, since the minimum is dereferenced.
double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

// The baseline: the same rows through one prepared INSERT in one transaction, nothing else.
void bareSqlite(sqlite3* db, const std::vector<CountRecord>& records) {
  // Without the explicit transaction SQLite would commit after each insert, and the loop would
  // mostly measure commits.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  // All the records below name device 1, so its row goes in first.
  sqlite3_exec(db, "INSERT INTO device(id, address, mac, device_id, firmware) VALUES(1, 'a', '', '', '')", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO record(device, rec_id, type, stamp, year, month, day, hour, minute, second, validity,"
                     " in_count, out_count, latitude, longitude, speed, lat_hemisphere, lng_hemisphere)"
                     " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &s, nullptr);
  for (const CountRecord& r : records) {
    int c = 1;
    sqlite3_bind_int64(s, c++, 1);
    sqlite3_bind_int(s, c++, r.id);
    sqlite3_bind_int(s, c++, r.type);
    sqlite3_bind_int64(s, c++, recordStamp(r));
    // `c` runs on through the parameters in column order: these nine take 5 to 13, the three
    // floats 14 to 16 and the hemispheres 17 and 18. A change to the column list has to be matched
    // here.
    for (int v : {r.fullYear(), int{r.month}, int{r.day}, int{r.hour}, int{r.minute}, int{r.second}, int{r.validity},
                  r.inCount, r.outCount})
      sqlite3_bind_int(s, c++, v);
    for (float v : {r.latitude, r.longitude, r.speed}) sqlite3_bind_double(s, c++, v);
    sqlite3_bind_int(s, c++, r.latitudeHemisphere);
    sqlite3_bind_int(s, c++, r.longitudeHemisphere);
    sqlite3_step(s);
    // A statement that has been stepped must be reset before it can be bound and run again.
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void barePostgres(const std::string& conninfo, const std::vector<CountRecord>& records) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  PQclear(PQexec(c, "BEGIN"));
  // OVERRIDING SYSTEM VALUE allows an explicit id in an identity column that otherwise generates
  // its own; the rows below refer to it as device 1.
  PQclear(PQexec(c,
                 "INSERT INTO device(id, address, mac, device_id, firmware) OVERRIDING SYSTEM VALUE"
                 " VALUES(1, 'a', '', '', '')"));
  // Parsed once on this connection; each row then sends only its values, though still with a round
  // trip of its own.
  PQclear(PQprepare(c, "ins",
                    "INSERT INTO record(device, rec_id, type, stamp, year, month, day, hour, minute, second, validity,"
                    " in_count, out_count, latitude, longitude, speed, lat_hemisphere, lng_hemisphere)"
                    " VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18)",
                    18, nullptr));
  std::vector<std::string> text(18);
  const char* values[18];
  for (const CountRecord& r : records) {
    long long f[] = {1,
                     r.id,
                     r.type,
                     static_cast<long long>(recordStamp(r)),
                     r.fullYear(),
                     r.month,
                     r.day,
                     r.hour,
                     r.minute,
                     r.second,
                     r.validity,
                     r.inCount,
                     r.outCount};
    for (int i = 0; i < 13; ++i) text[i] = std::to_string(f[i]);
    char buf[32];
    for (int i = 0; i < 3; ++i) {
      // Nine significant digits are enough for a float to be read back exactly.
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(i == 0 ? r.latitude : i == 1 ? r.longitude : r.speed));
      text[13 + i] = buf;
    }
    text[16] = std::to_string(r.latitudeHemisphere);
    text[17] = std::to_string(r.longitudeHemisphere);
    // The pointers are taken anew for each row, after all 18 strings are set, because assigning a
    // string may move its characters.
    for (int i = 0; i < 18; ++i) values[i] = text[i].c_str();
    PQclear(PQexecPrepared(c, "ins", 18, values, nullptr, nullptr, 0));
  }
  PQclear(PQexec(c, "COMMIT"));
  PQfinish(c);
}

void resetPostgres(const std::string& conninfo) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  // Drops the archive's tables in whatever database the connection string names, so --pg must not
  // point at an archive worth keeping. IF EXISTS lets the first round start on an empty database,
  // and the SET silences the notices this would cause.
  PQclear(PQexec(c,
                 "SET client_min_messages = warning; DROP TABLE IF EXISTS record_conflict, device_address, hour_total, "
                 "record, device, schema_version;"
                 " DROP FUNCTION IF EXISTS record_device_known, device_without_records"));
  PQfinish(c);
}

// What run() needs from a database: `reset` removes the archive, `open` returns a store on it with
// the schema in place, and `bare` writes the rows over a connection of its own into tables that
// `open` has made.
struct Backend {
  const char* name;
  std::function<void()> reset;
  std::function<std::unique_ptr<ArchiveStore>()> open;
  std::function<void(const std::vector<CountRecord>&)> bare;
};

// Returns the best store of the largest reply into a fresh archive, in ms.
double run(const Backend& b) {
  const std::vector<CountRecord> reply = log(0, LARGEST_REPLY, LARGEST_REPLY);
  std::vector<double> bare, store, again;
  // addedAgain starts at 1, so a printed 0 can only have come from the second store.
  size_t added = 0, addedAgain = 1;
  for (int round = 0; round < 3; ++round) {
    b.reset();
    // The returned store is dropped at once, so it is closed before the bare loop opens its own
    // connection.
    b.open();  // the schema, outside the timing
    bare.push_back(ms([&] { b.bare(reply); }));
    b.reset();
    auto s = b.open();
    store.push_back(ms([&] { added = s->store(BUS, reply).added; }));
    // Uses the same open store without a reset, so it meets every record of the line before.
    again.push_back(ms([&] { addedAgain = s->store(BUS, reply).added; }));
  }
  std::printf("%s: store %zu records: %.0f ms (added %zu), bare prepared-insert loop %.0f ms, ratio %.2f\n", b.name,
              LARGEST_REPLY, best(store), added, best(bare), best(store) / best(bare));
  std::printf("%s: store the same again: %.0f ms, added %zu\n", b.name, best(again), addedAgain);

  // As the feed hands a download over: the entry on disk first, then the store, then the entry gone.
  const std::string spool = (std::filesystem::temp_directory_path() / "tarvo-archive-bench-spool").string();
  SpoolEntry entry{BUS, false, reply};
  std::vector<double> spooled, alone;
  for (int round = 0; round < 3; ++round) {
    b.reset();
    auto s = b.open();
    // Measured again in the same rounds as the spooled store, so that both sides of the ratio see
    // similar machine load.
    alone.push_back(ms([&] { s->store(BUS, reply); }));
    b.reset();
    s = b.open();
    spooled.push_back(ms([&] {
      std::string error;
      std::optional<std::string> file = writeSpoolEntry(spool, entry, error);
      if (!file) std::fprintf(stderr, "spool: %s\n", error.c_str());
      s->store(BUS, reply);
      if (file) std::filesystem::remove(*file);
    }));
  }
  std::filesystem::remove_all(spool);
  std::printf("%s: spool plus store of %zu records: %.0f ms, the store alone %.0f ms, ratio %.2f\n", b.name,
              LARGEST_REPLY, best(spooled), best(alone), best(spooled) / best(alone));

  b.reset();
  auto s = b.open();
  double filling = ms([&] {
    // Five full replies and a last one of 126190 records make up the million. Each batch is spread
    // over CHART_RECORDS, so together they cover the month once. The filling time includes making
    // the records.
    for (size_t first = 0; first < CHART_RECORDS; first += LARGEST_REPLY)
      s->store(BUS, log(first, std::min(LARGEST_REPLY, CHART_RECORDS - first), CHART_RECORDS));
  });
  std::vector<double> chart;
  ArchiveSummary sum;
  for (int round = 0; round < 5; ++round) {
    chart.push_back(ms([&] {
      auto fresh = b.open();  // as the window does: open, list devices, read the month
      std::vector<DeviceHours> hours;
      for (const DeviceEntry& d : fresh->devices())
        hours.emplace_back(d.device, fresh->hourTotals(d.key, 20130501, 20130531));
      sum = summarize(hours, 20130501, 20130531, ChartRule{0, 0, 0});
    }));
  }
  std::printf(
      "%s: chart of one device and a month over %lld records: %.1f ms (open included; filling took %.0f ms;"
      " %zu bars, get on %lld)\n",
      b.name, static_cast<long long>(s->recordCount()), best(chart), filling, sum.labels.size(),
      static_cast<long long>(sum.totalOn));
  return best(store);
}

}  // namespace

int main(int argc, char** argv) {
  std::string pg;
  // Stops one short of the end because --pg needs a value after it; a trailing --pg is ignored,
  // and of several the last one counts.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--pg") == 0) pg = argv[i + 1];
  std::string dir = (std::filesystem::temp_directory_path() / "tarvo-archive-bench").string();
  std::string path = dir + "/records.sqlite";
  const double sqlite =
      run({"SQLite",
           [&] {
             // Removes the whole folder, since in WAL mode SQLite may keep further files beside
             // the database.
             std::filesystem::remove_all(dir);
             std::filesystem::create_directories(dir);
           },
           [&] { return openSqliteArchive(path); },
           [&](const std::vector<CountRecord>& r) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             // Set before the loop's BEGIN, as the journal mode cannot change inside a
             // transaction. With WAL and NORMAL a commit does not wait for a flush to disk, which
             // keeps that wait out of the baseline.
             sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
             bareSqlite(db, r);
             sqlite3_close(db);
           }});
  std::filesystem::remove_all(dir);
  // Without --pg the SQLite figures stand alone and no server is contacted.
  if (!pg.empty()) {
    const double server = run({"PostgreSQL", [&] { resetPostgres(pg); }, [&] { return openPostgresArchive(pg); },
                               [&](const std::vector<CountRecord>& r) { barePostgres(pg, r); }});
    std::printf("store of %zu new records: PostgreSQL %.0f ms against SQLite %.0f ms in this run, ratio %.2f\n",
                LARGEST_REPLY, server, sqlite, server / sqlite);
  }
  return 0;
}
