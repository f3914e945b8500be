// The archive in an SQLite file: the default, on the operator's own machine.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "archive/ArchiveStore.h"
#include "archive/Schema.h"

namespace tarvo {

namespace {

constexpr const char* INSERT_RECORD =
    "INSERT INTO record(device, rec_id, type, stamp, year, month, day, hour, minute, second, validity,"
    " in_count, out_count, latitude, longitude, speed, lat_hemisphere, lng_hemisphere)"
    " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT DO NOTHING";
constexpr const char* ADD_HOUR =
    "INSERT INTO hour_total(device, day, hour, get_on, get_off) VALUES(?,?,?,?,?)"
    " ON CONFLICT(device, day, hour) DO UPDATE SET get_on = get_on + excluded.get_on,"
    " get_off = get_off + excluded.get_off";
constexpr const char* UPSERT_DEVICE =
    "INSERT INTO device(address, mac, device_id, firmware) VALUES(?,?,?,?)"
    " ON CONFLICT(address, mac, device_id) DO UPDATE SET firmware ="
    " CASE WHEN excluded.firmware <> '' THEN excluded.firmware ELSE device.firmware END RETURNING id";
constexpr const char* SELECT_RECORDS =
    "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
    " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record"
    " WHERE device = ? AND stamp BETWEEN ? AND ? ORDER BY stamp, rec_id, type";

// The window's reads (ArchiveViews.h).
constexpr const char* STATION_TOTALS =
    "SELECT stamp / 1000000, hour, type, SUM(in_count), SUM(out_count),"
    " SUM(((in_count >> 16) & 65535) + (in_count & 65535)), SUM(((out_count >> 16) & 65535) + (out_count & 65535))"
    " FROM record WHERE device = ? AND stamp BETWEEN ? AND ? AND type IN (19, 35)"
    " GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";
const std::string IMPOSSIBLE_RECORDS =
    std::string("SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
                " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record WHERE device = ? AND NOT ") +
    POSSIBLE_TIME_SQL + " ORDER BY stamp, rec_id, type";
const std::string NEWEST_POSSIBLE =
    std::string("SELECT stamp FROM record WHERE device = ? AND ") + POSSIBLE_TIME_SQL + " ORDER BY stamp DESC LIMIT 1";

bool writable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;  // not there yet: created on first use
  return (st.st_mode & S_IWUSR) != 0;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql, const std::string& where) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
      throw ArchiveError(where + ": " + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return s_; }
  Statement& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& bind(int i, double v) {
    sqlite3_bind_double(s_, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

class SqliteStore : public ArchiveStore {
 public:
  SqliteStore(const std::string& path, int upTo) : path_(path), where_("the archive file " + path) {
    readOnly_ = !writable(path);
    if (!readOnly_) {
      std::error_code ec;
      std::filesystem::path parent = std::filesystem::path(path).parent_path();
      if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    }
    int flags = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw ArchiveError(where_ + " cannot be opened: " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
      exec(readOnly_ ? "PRAGMA foreign_keys = ON" : "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
      migrate(upTo ? upTo : latestSchemaVersion());
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  size_t store(const ArchiveDevice& device, const std::vector<CountRecord>& records) override {
    if (readOnly_ || !writable(path_)) throw ArchiveError(where_ + " is read-only");
    exec("BEGIN IMMEDIATE");
    try {
      size_t added = storeInTransaction(device, records);
      if (beforeCommit) beforeCommit();
      exec("COMMIT");
      return added;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::vector<DeviceEntry> devices() override {
    Statement s(db_, "SELECT id, address, firmware, mac, device_id FROM device ORDER BY address, mac, device_id, id",
                where_);
    std::vector<DeviceEntry> out;
    while (step(s)) {
      out.push_back({sqlite3_column_int64(s.get(), 0),
                     {text(s, 1), text(s, 2), text(s, 3), text(s, 4)}});
    }
    return out;
  }

  std::vector<HourTotal> hourTotals(int64_t device, int fromDay, int toDay) override {
    Statement s(db_, "SELECT day, hour, get_on, get_off FROM hour_total WHERE device = ? AND day BETWEEN ? AND ?"
                     " ORDER BY day, hour", where_);
    s.bind(1, device).bind(2, int64_t{fromDay}).bind(3, int64_t{toDay});
    std::vector<HourTotal> out;
    while (step(s)) {
      out.push_back({sqlite3_column_int(s.get(), 0), sqlite3_column_int(s.get(), 1),
                     sqlite3_column_int64(s.get(), 2), sqlite3_column_int64(s.get(), 3)});
    }
    return out;
  }

  void records(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) override {
    Statement s(db_, SELECT_RECORDS, where_);
    s.bind(1, device).bind(2, int64_t{fromDay} * 1000000).bind(3, int64_t{toDay} * 1000000 + 999999);
    while (step(s)) {
      sqlite3_stmt* q = s.get();
      auto i8 = [&](int c) { return static_cast<int8_t>(sqlite3_column_int(q, c)); };
      CountRecord r;
      r.id = sqlite3_column_int(q, 0);
      r.type = i8(1);
      r.year = static_cast<int8_t>(sqlite3_column_int(q, 2) - 2000);
      r.month = i8(3);
      r.day = i8(4);
      r.hour = i8(5);
      r.minute = i8(6);
      r.second = i8(7);
      r.validity = static_cast<char>(i8(8));
      r.inCount = sqlite3_column_int(q, 9);
      r.outCount = sqlite3_column_int(q, 10);
      r.latitude = static_cast<float>(sqlite3_column_double(q, 11));
      r.longitude = static_cast<float>(sqlite3_column_double(q, 12));
      r.speed = static_cast<float>(sqlite3_column_double(q, 13));
      r.latitudeHemisphere = static_cast<char>(i8(14));
      r.longitudeHemisphere = static_cast<char>(i8(15));
      fn(r);
    }
  }

  int64_t recordCount() override {
    Statement s(db_, "SELECT count(*) FROM record", where_);
    return step(s) ? sqlite3_column_int64(s.get(), 0) : 0;
  }

  int schemaVersion() override {
    Statement s(db_, "SELECT version FROM schema_version", where_);
    return step(s) ? sqlite3_column_int(s.get(), 0) : 0;
  }

  std::vector<TypeHourTotal> stationTotals(int64_t device, int fromDay, int toDay) override {
    Statement s(db_, STATION_TOTALS, where_);
    s.bind(1, device).bind(2, int64_t{fromDay} * 1000000).bind(3, int64_t{toDay} * 1000000 + 999999);
    std::vector<TypeHourTotal> out;
    while (step(s)) {
      sqlite3_stmt* q = s.get();
      out.push_back({sqlite3_column_int(q, 0), sqlite3_column_int(q, 1), sqlite3_column_int(q, 2),
                     sqlite3_column_int64(q, 3), sqlite3_column_int64(q, 4), sqlite3_column_int64(q, 5),
                     sqlite3_column_int64(q, 6)});
    }
    return out;
  }

  void impossibleRecords(int64_t device, const std::function<void(const CountRecord&)>& fn) override {
    Statement s(db_, IMPOSSIBLE_RECORDS.c_str(), where_);
    s.bind(1, device);
    while (step(s)) fn(recordOfRow(s.get()));
  }

  int newestPossibleDay(int64_t device) override {
    Statement s(db_, NEWEST_POSSIBLE.c_str(), where_);
    s.bind(1, device);
    return step(s) ? static_cast<int>(sqlite3_column_int64(s.get(), 0) / 1000000) : 0;
  }

  void interrupt() override { sqlite3_interrupt(db_); }

 private:
  void exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string why = msg ? msg : sqlite3_errmsg(db_);
      sqlite3_free(msg);
      throw ArchiveError(where_ + ": " + why);
    }
  }
  bool step(Statement& s) {
    int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw ArchiveError(where_ + ": " + sqlite3_errmsg(db_));
  }
  static std::string text(Statement& s, int c) {
    const unsigned char* t = sqlite3_column_text(s.get(), c);
    return t ? reinterpret_cast<const char*>(t) : "";
  }

  // A row of the record columns in the order of SELECT_RECORDS.
  static CountRecord recordOfRow(sqlite3_stmt* q) {
    auto i8 = [&](int c) { return static_cast<int8_t>(sqlite3_column_int(q, c)); };
    CountRecord r;
    r.id = sqlite3_column_int(q, 0);
    r.type = i8(1);
    r.year = static_cast<int8_t>(sqlite3_column_int(q, 2) - 2000);
    r.month = i8(3);
    r.day = i8(4);
    r.hour = i8(5);
    r.minute = i8(6);
    r.second = i8(7);
    r.validity = static_cast<char>(i8(8));
    r.inCount = sqlite3_column_int(q, 9);
    r.outCount = sqlite3_column_int(q, 10);
    r.latitude = static_cast<float>(sqlite3_column_double(q, 11));
    r.longitude = static_cast<float>(sqlite3_column_double(q, 12));
    r.speed = static_cast<float>(sqlite3_column_double(q, 13));
    r.latitudeHemisphere = static_cast<char>(i8(14));
    r.longitudeHemisphere = static_cast<char>(i8(15));
    return r;
  }

  int currentVersion() {
    Statement probe(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'schema_version'", where_);
    if (!step(probe) || sqlite3_column_int(probe.get(), 0) == 0) return 0;
    return schemaVersion();
  }

  void migrate(int target) {
    int version = currentVersion();
    if (version > latestSchemaVersion())
      throw ArchiveError(where_ + " has schema version " + std::to_string(version) +
                         ", newer than this client knows (" + std::to_string(latestSchemaVersion()) + ")");
    if (version >= target) return;
    if (readOnly_) throw ArchiveError(where_ + " is read-only and needs its schema brought up to date");
    exec("BEGIN IMMEDIATE");
    try {
      version = currentVersion();  // another client may have migrated meanwhile
      if (version == 0) exec("CREATE TABLE schema_version(version INTEGER NOT NULL); INSERT INTO schema_version VALUES(0)");
      for (const MigrationStep& step : archiveMigrations()) {
        if (step.version <= version || step.version > target) continue;
        exec(step.sqlite);
        Statement set(db_, "UPDATE schema_version SET version = ?", where_);
        set.bind(1, int64_t{step.version});
        this->step(set);
      }
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  size_t storeInTransaction(const ArchiveDevice& device, const std::vector<CountRecord>& records) {
    Statement up(db_, UPSERT_DEVICE, where_);
    up.bind(1, device.address).bind(2, device.mac).bind(3, device.deviceId).bind(4, device.firmware);
    if (!step(up)) throw ArchiveError(where_ + ": the device was not stored");
    const int64_t key = sqlite3_column_int64(up.get(), 0);

    Statement ins(db_, INSERT_RECORD, where_);
    sqlite3_stmt* s = ins.get();
    std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;  // (day, hour) -> boardings added
    size_t added = 0;
    for (const CountRecord& r : records) {
      const int64_t stamp = recordStamp(r);
      sqlite3_bind_int64(s, 1, key);
      sqlite3_bind_int(s, 2, r.id);
      sqlite3_bind_int(s, 3, r.type);
      sqlite3_bind_int64(s, 4, stamp);
      sqlite3_bind_int(s, 5, r.fullYear());
      sqlite3_bind_int(s, 6, r.month);
      sqlite3_bind_int(s, 7, r.day);
      sqlite3_bind_int(s, 8, r.hour);
      sqlite3_bind_int(s, 9, r.minute);
      sqlite3_bind_int(s, 10, r.second);
      sqlite3_bind_int(s, 11, static_cast<signed char>(r.validity));
      sqlite3_bind_int(s, 12, r.inCount);
      sqlite3_bind_int(s, 13, r.outCount);
      sqlite3_bind_double(s, 14, r.latitude);
      sqlite3_bind_double(s, 15, r.longitude);
      sqlite3_bind_double(s, 16, r.speed);
      sqlite3_bind_int(s, 17, static_cast<signed char>(r.latitudeHemisphere));
      sqlite3_bind_int(s, 18, static_cast<signed char>(r.longitudeHemisphere));
      if (sqlite3_step(s) != SQLITE_DONE) throw ArchiveError(where_ + ": " + sqlite3_errmsg(db_));
      if (sqlite3_changes(db_) == 1) {
        ++added;
        if (boardingType(r.type)) {
          auto& h = hours[{static_cast<int>(stamp / 1000000), r.hour}];
          h.first += r.inCount;
          h.second += r.outCount;
        }
      }
      sqlite3_reset(s);
    }
    Statement add(db_, ADD_HOUR, where_);
    for (const auto& [at, counts] : hours) {
      add.bind(1, key).bind(2, int64_t{at.first}).bind(3, int64_t{at.second}).bind(4, counts.first).bind(5, counts.second);
      step(add);
      sqlite3_reset(add.get());
    }
    return added;
  }

  std::string path_;
  std::string where_;
  bool readOnly_ = false;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<ArchiveStore> openSqliteArchive(const std::string& path, int upTo) {
  return std::make_unique<SqliteStore>(path, upTo);
}

}  // namespace tarvo
