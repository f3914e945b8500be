// The archive in an SQLite file: the default, on the operator's own machine.
#include <sqlite3.h>

#include <map>

#include "archive/ArchiveStore.h"
#include "archive/Schema.h"
#include "archive/SqliteRows.h"
#include "platform/Files.h"

namespace tarvo {

namespace {

using sqlite::bindRecord;
using sqlite::columnBytes;
using sqlite::columnText;
using sqlite::readRecord;
using sqlite::sameValues;
using sqlite::Statement;

// Parameter 1 is the device, 2 to 18 are in the order bindRecord fills them. A record whose key is
// already held inserts nothing and raises no error; storeInTransaction notices that from the
// change count.
constexpr const char* INSERT_RECORD =
    "INSERT INTO record(device, rec_id, type, stamp, year, month, day, hour, minute, second, validity,"
    " in_count, out_count, latitude, longitude, speed, lat_hemisphere, lng_hemisphere)"
    " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT DO NOTHING";
// Adds to an hour already present instead of replacing it: with 10 on and 4 off held, offering 3
// and 1 leaves 13 and 5.
constexpr const char* ADD_HOUR =
    "INSERT INTO hour_total(device, day, hour, get_on, get_off) VALUES(?,?,?,?,?)"
    " ON CONFLICT(device, day, hour) DO UPDATE SET get_on = get_on + excluded.get_on,"
    " get_off = get_off + excluded.get_off";
// A device is found by its MAC and Device ID, its address following it; one not identified by
// its address alone.
constexpr const char* UPSERT_IDENTIFIED =
    "INSERT INTO device(address, mac, device_id, firmware) VALUES(?,?,?,?)"
    " ON CONFLICT(mac, device_id) WHERE mac <> '' DO UPDATE SET address = excluded.address, firmware ="
    " CASE WHEN excluded.firmware <> X'' THEN excluded.firmware ELSE device.firmware END RETURNING id";
// DO UPDATE makes RETURNING give the id of a row that was already there, which DO NOTHING would
// not. An empty firmware leaves the known one in place.
constexpr const char* UPSERT_UNIDENTIFIED =
    "INSERT INTO device(address, mac, device_id, firmware) VALUES(?,?,?,?)"
    " ON CONFLICT(address, mac, device_id) DO UPDATE SET firmware ="
    " CASE WHEN excluded.firmware <> X'' THEN excluded.firmware ELSE device.firmware END RETURNING id";
// Widens the span of days and never narrows it: with 20240110 to 20240120 held, a sighting on
// 20240105 moves first_seen alone.
constexpr const char* SEEN_AT =
    "INSERT INTO device_address(device, address, first_seen, last_seen) VALUES(?,?,?,?)"
    " ON CONFLICT(device, address) DO UPDATE SET"
    " first_seen = CASE WHEN excluded.first_seen < device_address.first_seen THEN excluded.first_seen"
    "   ELSE device_address.first_seen END,"
    " last_seen = CASE WHEN excluded.last_seen > device_address.last_seen THEN excluded.last_seen"
    "   ELSE device_address.last_seen END";
// The WHERE clause is the key by which a record counts as already archived; sameValues reads the
// selected columns by position.
constexpr const char* ARCHIVED_VALUES =
    "SELECT validity, in_count, out_count, latitude, longitude, speed, lat_hemisphere, lng_hemisphere"
    " FROM record WHERE device = ? AND rec_id = ? AND type = ? AND stamp = ?";
// Takes the same parameters in the same order as INSERT_RECORD, so bindRecord serves both.
constexpr const char* INSERT_CONFLICT =
    "INSERT INTO record_conflict(device, rec_id, type, stamp, year, month, day, hour, minute, second, validity,"
    " in_count, out_count, latitude, longitude, speed, lat_hemisphere, lng_hemisphere)"
    " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT DO NOTHING";
// The columns stand in the order readRecord expects. Ordering by rec_id and type after stamp keeps
// records of the same second in a stable order.
constexpr const char* SELECT_RECORDS =
    "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
    " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record"
    " WHERE device = ? AND stamp BETWEEN ? AND ? ORDER BY stamp, rec_id, type";
constexpr const char* SELECT_CONFLICTS =
    "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
    " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record_conflict"
    " WHERE device = ? AND stamp BETWEEN ? AND ? ORDER BY stamp, rec_id, type";

// The window's reads (ArchiveViews.h).
constexpr const char* STATION_TOTALS =
    "SELECT stamp / 1000000, hour, type, SUM(in_count), SUM(out_count),"
    " SUM(((in_count >> 16) & 65535) + (in_count & 65535)), SUM(((out_count >> 16) & 65535) + (out_count & 65535))"
    " FROM record WHERE device = ? AND stamp BETWEEN ? AND ? AND type IN (19, 35)"
    " GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";
// Negates the condition that NEWEST_POSSIBLE requires, so the two queries share one definition of
// a possible time.
const std::string IMPOSSIBLE_RECORDS =
    std::string(
        "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
        " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record WHERE device = ? AND NOT ") +
    POSSIBLE_TIME_SQL + " ORDER BY stamp, rec_id, type";
const std::string NEWEST_POSSIBLE =
    std::string("SELECT stamp FROM record WHERE device = ? AND ") + POSSIBLE_TIME_SQL + " ORDER BY stamp DESC LIMIT 1";

// Asked at opening and again before each store or merge, because the file's permission can change
// while the archive is open.
bool writable(const std::string& path) {
  platform::FileState st;
  if (platform::fileState(path, st) != 0) return true;  // not there yet: created on first use
  return st.ownerWritable;
}

// One SQLite connection for the life of the object. Reads prepare a statement, walk its rows and
// finalize it on return. Writes run between BEGIN IMMEDIATE and COMMIT, and an exception on the
// way rolls the whole transaction back, so a store, merge or migration takes effect completely or
// not at all. SQLite errors reach the caller as ArchiveError, prefixed with where_.
class SqliteStore : public ArchiveStore {
 public:
  // Opens the file and brings its schema up to version upTo, or to the latest when upTo is 0. A
  // constructor that throws gets no destructor call, so each failure path closes the handle
  // itself.
  SqliteStore(const std::string& path, int upTo) : path_(path), where_("the archive file " + path) {
    readOnly_ = !writable(path);
    if (!readOnly_) {
      // Its folder by UTF-8 name: a folder named in any script on every system.
      std::string name;
      platform::makeFolders(platform::folderOf(path, name));
    }
    int flags = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails, and the message lives in it,
      // so it is copied before the close. A null handle means that none could be allocated.
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw ArchiveError(where_ + " cannot be opened: " + why);
    }
    // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    try {
      // Switching to WAL writes to the file, so a read-only connection leaves the journal mode as
      // it finds it. In WAL mode readers can go on while another connection writes.
      exec(readOnly_ ? "PRAGMA foreign_keys = ON" : "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
      migrate(upTo ? upTo : latestSchemaVersion());
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  StoreResult store(const ArchiveDevice& device, const std::vector<CountRecord>& records, int today) override {
    // Capturing the vector by reference is enough because the walk has finished by the time
    // storeWalked returns.
    return storeWalked(
        device,
        [&records](const RecordFn& fn) {
          for (const CountRecord& r : records) fn(r);
        },
        today);
  }

  // One pass over the records: they are inserted as the walk hands them over.
  StoreResult storeWalked(const ArchiveDevice& device, const RecordWalk& walk, int today) override {
    if (readOnly_ || !writable(path_)) throw ArchiveError(where_ + " is read-only");
    // IMMEDIATE takes the write lock at once, so the transaction cannot read first and then fail
    // to become a writer. It stands before the try because a BEGIN that failed leaves nothing to
    // roll back.
    exec("BEGIN IMMEDIATE");
    try {
      StoreResult added = storeInTransaction(device, walk, today ? today : todayOnThisPc());
      // The hook runs with all the work done but not yet permanent; if it throws, everything is
      // rolled back.
      if (beforeCommit) beforeCommit();
      exec("COMMIT");
      // The pages a large download went through would stay cached until the next one, megabytes
      // for nothing: the next store reads what it needs again.
      sqlite3_db_release_memory(db_);
      return added;
    } catch (...) {
      // Calls SQLite directly and ignores the result: exec could throw here and replace the error
      // that caused the rollback.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::vector<DeviceEntry> devices() override {
    Statement s(db_, "SELECT id, address, firmware, mac, device_id FROM device ORDER BY address, mac, device_id, id",
                where_);
    std::vector<DeviceEntry> out;
    while (step(s)) {
      // The braces fill the fields by position, hence firmware before mac in the SELECT. Firmware
      // and Device ID are read as bytes, not as text.
      out.push_back({sqlite3_column_int64(s.get(), 0),
                     {columnText(s, 1), columnBytes(s, 2), columnText(s, 3), columnBytes(s, 4)}});
    }
    return out;
  }

  std::vector<AddressSeen> addresses(int64_t device) override {
    Statement s(db_,
                "SELECT address, first_seen, last_seen FROM device_address WHERE device = ?"
                " ORDER BY first_seen, last_seen, address",
                where_);
    s.bind(1, device);
    std::vector<AddressSeen> out;
    while (step(s)) out.push_back({columnText(s, 0), sqlite3_column_int(s.get(), 1), sqlite3_column_int(s.get(), 2)});
    return out;
  }

  // Moves everything of one device into another and reports what the receiver gained, as the
  // difference of its row counts before and after. If it held 100 records and ends with 130, 30
  // are reported as added, however many the other device had.
  StoreResult merge(int64_t from, int64_t into) override {
    if (readOnly_ || !writable(path_)) throw ArchiveError(where_ + " is read-only");
    exec("BEGIN IMMEDIATE");
    try {
      // Checked inside the transaction, so neither device can disappear between the check and the
      // merge; the throw goes through the rollback below.
      if (from == into || !known(from) || !known(into))
        throw ArchiveError(where_ + ": no such pair of devices to merge");
      const int64_t records = countOf("record", into), conflicts = countOf("record_conflict", into);
      // A temporary table belongs to this connection alone, so merges by other clients do not see
      // the pair.
      exec("CREATE TEMP TABLE IF NOT EXISTS device_merge(from_device INTEGER NOT NULL, into_device INTEGER NOT NULL)");
      Statement pair(db_, "INSERT INTO device_merge VALUES(?, ?)", where_);
      pair.bind(1, from).bind(2, into);
      step(pair);
      exec(mergeDevicesSql());
      StoreResult moved{static_cast<size_t>(countOf("record", into) - records),
                        static_cast<size_t>(countOf("record_conflict", into) - conflicts)};
      if (beforeCommit) beforeCommit();
      exec("COMMIT");
      return moved;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  void conflicts(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) override {
    eachRecord(SELECT_CONFLICTS, device, fromDay, toDay, fn);
  }

  int64_t conflictCount() override { return count("SELECT count(*) FROM record_conflict"); }

  std::vector<HourTotal> hourTotals(int64_t device, int fromDay, int toDay) override {
    Statement s(db_,
                "SELECT day, hour, get_on, get_off FROM hour_total WHERE device = ? AND day BETWEEN ? AND ?"
                " ORDER BY day, hour",
                where_);
    // The braces choose the int64_t overload of bind; a plain int would convert equally well to
    // int64_t or double, and the call would not compile.
    s.bind(1, device).bind(2, int64_t{fromDay}).bind(3, int64_t{toDay});
    std::vector<HourTotal> out;
    while (step(s)) {
      out.push_back({sqlite3_column_int(s.get(), 0), sqlite3_column_int(s.get(), 1), sqlite3_column_int64(s.get(), 2),
                     sqlite3_column_int64(s.get(), 3)});
    }
    return out;
  }

  void records(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) override {
    eachRecord(SELECT_RECORDS, device, fromDay, toDay, fn);
  }

  int64_t recordCount() override { return count("SELECT count(*) FROM record"); }

  // Needs the schema_version table to exist, as preparing the query throws otherwise;
  // currentVersion checks that first.
  int schemaVersion() override {
    Statement s(db_, "SELECT version FROM schema_version", where_);
    return step(s) ? sqlite3_column_int(s.get(), 0) : 0;
  }

  std::vector<TypeHourTotal> stationTotals(int64_t device, int fromDay, int toDay) override {
    Statement s(db_, STATION_TOTALS, where_);
    // Both days are included: 20240305 as first and last gives stamps 20240305000000 to
    // 20240305999999. Widening to int64_t comes before the multiplication because the product does
    // not fit an int.
    s.bind(1, device).bind(2, int64_t{fromDay} * 1000000).bind(3, int64_t{toDay} * 1000000 + 999999);
    std::vector<TypeHourTotal> out;
    while (step(s)) {
      sqlite3_stmt* q = s.get();
      // Day, hour and type, then the plain sums of in and out, then the sums with each count's
      // upper and lower 16 bits added together. An in_count of 131075 is 2 * 65536 + 3, so it adds
      // 131075 to the plain sum and 5 to the split one.
      out.push_back({sqlite3_column_int(q, 0), sqlite3_column_int(q, 1), sqlite3_column_int(q, 2),
                     sqlite3_column_int64(q, 3), sqlite3_column_int64(q, 4), sqlite3_column_int64(q, 5),
                     sqlite3_column_int64(q, 6)});
    }
    return out;
  }

  void impossibleRecords(int64_t device, const std::function<void(const CountRecord&)>& fn) override {
    Statement s(db_, IMPOSSIBLE_RECORDS.c_str(), where_);
    s.bind(1, device);
    while (step(s)) fn(readRecord(s.get()));
  }

  int newestPossibleDay(int64_t device) override {
    Statement s(db_, NEWEST_POSSIBLE.c_str(), where_);
    s.bind(1, device);
    // Dropping the last six digits leaves the day: 20240305143000 gives 20240305. A device without
    // a record at a possible time gives 0.
    return step(s) ? static_cast<int>(sqlite3_column_int64(s.get(), 0) / 1000000) : 0;
  }

  // May be called from another thread while a query runs, as long as the store is not being
  // destroyed. The interrupted step then fails, and the running method ends with an ArchiveError.
  void interrupt() override { sqlite3_interrupt(db_); }

 private:
  // Runs one or several statements separated by semicolons and stops at the first that fails.
  // SQLite allocates the message, so it is copied and then freed before the throw.
  void exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string why = msg ? msg : sqlite3_errmsg(db_);
      sqlite3_free(msg);
      throw ArchiveError(where_ + ": " + why);
    }
  }
  // True while there is a row to read, false at the end. A statement to be used again must be
  // reset first, because SQLite refuses new bindings on one that has been stepped.
  bool step(Statement& s) {
    int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw ArchiveError(where_ + ": " + sqlite3_errmsg(db_));
  }
  // Each record row of `sql` (bound to device, first and last day) in the order it gives.
  void eachRecord(const char* sql, int64_t device, int fromDay, int toDay,
                  const std::function<void(const CountRecord&)>& fn) {
    Statement s(db_, sql, where_);
    s.bind(1, device).bind(2, int64_t{fromDay} * 1000000).bind(3, int64_t{toDay} * 1000000 + 999999);
    while (step(s)) fn(readRecord(s.get()));
  }
  int64_t count(const char* sql) {
    Statement s(db_, sql, where_);
    return step(s) ? sqlite3_column_int64(s.get(), 0) : 0;
  }
  bool known(int64_t device) {
    Statement s(db_, "SELECT count(*) FROM device WHERE id = ?", where_);
    s.bind(1, device);
    return step(s) && sqlite3_column_int64(s.get(), 0) == 1;
  }
  // A table name cannot be a bound parameter, so it is pasted into the SQL; callers must pass
  // fixed names, as merge does, and never outside input.
  int64_t countOf(const char* table, int64_t device) {
    Statement s(db_, (std::string("SELECT count(*) FROM ") + table + " WHERE device = ?").c_str(), where_);
    s.bind(1, device);
    return step(s) ? sqlite3_column_int64(s.get(), 0) : 0;
  }

  // Texts an older client decoded go back to the device's bytes.
  void restoreDeviceBytes() {
    // Rows are collected and the SELECT finalized before the first UPDATE, so the table is not
    // changed while it is being walked.
    std::vector<std::pair<int64_t, std::pair<std::string, std::string>>> rows;
    {
      Statement s(db_, "SELECT id, firmware, device_id FROM device", where_);
      while (step(s)) rows.push_back({sqlite3_column_int64(s.get(), 0), {columnBytes(s, 1), columnBytes(s, 2)}});
    }
    Statement set(db_, "UPDATE device SET firmware = ?, device_id = ? WHERE id = ?", where_);
    for (const auto& [id, texts] : rows) {
      set.bindBytes(1, legacyTextToDeviceBytes(texts.first))
          .bindBytes(2, legacyTextToDeviceBytes(texts.second))
          .bind(3, id);
      step(set);
      sqlite3_reset(set.get());
    }
  }

  // Looks in sqlite_master first, so a new, empty file counts as version 0 instead of failing on a
  // table that does not exist.
  int currentVersion() {
    Statement probe(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'", where_);
    if (!step(probe) || sqlite3_column_int(probe.get(), 0) == 0) return 0;
    return schemaVersion();
  }

  // Applies the steps above the found version, up to target, in one transaction: a file at 2 with
  // target 4 gets steps 3 and 4. A failure in step 4 also undoes step 3.
  void migrate(int target) {
    int version = currentVersion();
    if (version > latestSchemaVersion())
      throw ArchiveError(where_ + " has schema version " + std::to_string(version) +
                         ", newer than this client knows (" + std::to_string(latestSchemaVersion()) + ")");
    // Decided without a write lock, so an archive that is up to date opens even when it is
    // read-only.
    if (version >= target) return;
    if (readOnly_) throw ArchiveError(where_ + " is read-only and needs its schema brought up to date");
    exec("BEGIN IMMEDIATE");
    try {
      version = currentVersion();  // another client may have migrated meanwhile
      // The row with 0 must exist before the loop, since each step records its version with an
      // UPDATE.
      if (version == 0)
        exec("CREATE TABLE schema_version(version INTEGER NOT NULL); INSERT INTO schema_version VALUES(0)");
      // Steps run in list order, so the list must ascend by version.
      for (const MigrationStep& step : archiveMigrations()) {
        if (step.version <= version || step.version > target) continue;
        exec(step.sqlite);
        if (step.version == IDENTITY_SCHEMA_VERSION) restoreDeviceBytes();
        Statement set(db_, "UPDATE schema_version SET version = ?", where_);
        set.bind(1, int64_t{step.version});
        // Written with this-> because the loop variable step hides the member function.
        this->step(set);
      }
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // Expects the caller to hold the write transaction. It finds or creates the device, records the
  // sighting, inserts the records while collecting boardings per hour, and adds those to
  // hour_total last.
  StoreResult storeInTransaction(const ArchiveDevice& device, const RecordWalk& walk, int today) {
    Statement up(db_, device.identified() ? UPSERT_IDENTIFIED : UPSERT_UNIDENTIFIED, where_);
    // For a device not identified the Device ID is stored empty, so a differing one cannot split
    // the entry.
    up.bind(1, device.address).bind(2, device.mac).bindBytes(3, device.identified() ? device.deviceId : "");
    up.bindBytes(4, device.firmware);
    // SQLite completes the insert or update before it gives out the RETURNING row, so a single
    // step is enough.
    if (!step(up)) throw ArchiveError(where_ + ": the device was not stored");
    const int64_t key = sqlite3_column_int64(up.get(), 0);
    Statement seen(db_, SEEN_AT, where_);
    seen.bind(1, key).bind(2, device.address).bind(3, int64_t{today}).bind(4, int64_t{today});
    step(seen);

    Statement ins(db_, INSERT_RECORD, where_), archived(db_, ARCHIVED_VALUES, where_),
        kept(db_, INSERT_CONFLICT, where_);
    sqlite3_stmt* s = ins.get();
    // Gathers the sums in memory so that hour_total is written once per hour and not once per
    // record. Two records in hour 8 with 3 and 5 in become one addition of 8.
    std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;  // (day, hour) -> boardings added
    StoreResult result;
    walk([&](const CountRecord& r) {
      const int64_t stamp = recordStamp(r);
      sqlite3_bind_int64(s, 1, key);
      bindRecord(s, r);
      if (sqlite3_step(s) != SQLITE_DONE) throw ArchiveError(where_ + ": " + sqlite3_errmsg(db_));
      sqlite3_reset(s);
      // One change means the record is new, none that its key was held. Boardings are summed for
      // new records alone, so storing the same log twice does not count passengers twice.
      if (sqlite3_changes(db_) == 1) {
        ++result.added;
        if (boardingType(r.type)) {
          auto& h = hours[{static_cast<int>(stamp / 1000000), r.hour}];
          h.first += r.inCount;
          h.second += r.outCount;
        }
        return;
      }
      // Known by its key: the same record again, or one the device logged with other values.
      archived.bind(1, key).bind(2, int64_t{r.id}).bind(3, int64_t{r.type}).bind(4, stamp);
      bool same = step(archived) && sameValues(archived.get(), r);
      // Reset before the return below, because the next known record binds this statement again.
      sqlite3_reset(archived.get());
      if (same) return;
      // The archived row keeps its values and the differing version goes to record_conflict. The
      // count rises even if that table already holds the same version.
      ++result.differing;
      sqlite3_bind_int64(kept.get(), 1, key);
      bindRecord(kept.get(), r);
      step(kept);
      sqlite3_reset(kept.get());
    });
    Statement add(db_, ADD_HOUR, where_);
    for (const auto& [at, counts] : hours) {
      add.bind(1, key)
          .bind(2, int64_t{at.first})
          .bind(3, int64_t{at.second})
          .bind(4, counts.first)
          .bind(5, counts.second);
      step(add);
      sqlite3_reset(add.get());
    }
    return result;
  }

  std::string path_;
  // Names the file at the start of error messages.
  std::string where_;
  bool readOnly_ = false;
  // Owned by this object. Methods keep their statements local, so they are finalized before the
  // destructor closes the connection.
  sqlite3* db_ = nullptr;
};

}  // namespace

// Throws ArchiveError when the file cannot be opened, has a newer schema than this client knows,
// or needs a migration but is read-only.
std::unique_ptr<ArchiveStore> openSqliteArchive(const std::string& path, int upTo) {
  return std::make_unique<SqliteStore>(path, upTo);
}

}  // namespace tarvo
