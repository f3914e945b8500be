// The archive on a PostgreSQL server: one store for every PC of a depot.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "archive/ArchiveStore.h"
#include "archive/Schema.h"

namespace tarvo {

namespace {

constexpr const char* UPSERT_DEVICE =
    "INSERT INTO device(address, mac, device_id, firmware) VALUES($1, $2, $3, $4)"
    " ON CONFLICT(address, mac, device_id) DO UPDATE SET firmware ="
    " CASE WHEN excluded.firmware <> '' THEN excluded.firmware ELSE device.firmware END RETURNING id";
// The download arrives by COPY in a session table; one statement then adds the new records
// and their boardings and counts them.
constexpr const char* MERGE_INCOMING =
    "WITH added AS (INSERT INTO record SELECT * FROM incoming ON CONFLICT DO NOTHING"
    "   RETURNING stamp, hour, type, in_count, out_count),"
    " hours AS (INSERT INTO hour_total(device, day, hour, get_on, get_off)"
    "   SELECT $1::bigint, stamp / 1000000, hour, SUM(in_count), SUM(out_count) FROM added"
    "   WHERE type IN (7, 8, 9, 10, 20, 21, 24, 25) GROUP BY stamp / 1000000, hour"
    "   ON CONFLICT(device, day, hour) DO UPDATE SET get_on = hour_total.get_on + excluded.get_on,"
    "   get_off = hour_total.get_off + excluded.get_off RETURNING 1)"
    " SELECT (SELECT count(*) FROM added), (SELECT count(*) FROM hours)";
constexpr const char* SELECT_RECORDS =
    "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
    " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record"
    " WHERE device = $1 AND stamp BETWEEN $2 AND $3 ORDER BY stamp, rec_id, type";

// Results are freed however the caller leaves.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return r_; }
  int rows() const { return PQntuples(r_); }
  const char* at(int row, int col) const { return PQgetvalue(r_, row, col); }
  long long integer(int row, int col) const { return std::strtoll(at(row, col), nullptr, 10); }

 private:
  PGresult* r_;
};

std::string trimmed(const char* msg) {
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class PgStore : public ArchiveStore {
 public:
  PgStore(const std::string& conninfo, int upTo) : conninfo_(conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
      std::string why = trimmed(err);
      PQfreemem(err);
      throw ArchiveError("the archive server address is not valid: " + why);
    }
    bool password = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
      if (std::string(o->keyword) == "password" && o->val && *o->val) password = true;
      if (std::string(o->keyword) == "host" && o->val) host_ = o->val;
      if (std::string(o->keyword) == "dbname" && o->val) dbname_ = o->val;
    }
    PQconninfoFree(opts);
    if (password) throw ArchiveError("the archive server address holds a password; it belongs in PGPASSFILE or ~/.pgpass");
    where_ = "the archive server " + (host_.empty() ? std::string("(local)") : host_) +
             (dbname_.empty() ? "" : "/" + dbname_);
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string why = trimmed(PQerrorMessage(conn_));
      PQfinish(conn_);
      throw ArchiveError(where_ + " cannot be reached: " + why);
    }
    try {
      prepareSession();
      migrate(upTo ? upTo : latestSchemaVersion());
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }
  ~PgStore() override { PQfinish(conn_); }

  size_t store(const ArchiveDevice& device, const std::vector<CountRecord>& records) override {
    reconnectIfLost();
    exec("BEGIN");
    try {
      const char* dev[4] = {device.address.c_str(), device.mac.c_str(), device.deviceId.c_str(),
                            device.firmware.c_str()};
      Result up = params(UPSERT_DEVICE, 4, dev);
      const std::string key = up.at(0, 0);
      copyIn(key, records);
      const char* merge[1] = {key.c_str()};
      Result merged = params(MERGE_INCOMING, 1, merge);
      size_t added = static_cast<size_t>(merged.integer(0, 0));
      if (beforeCommit) beforeCommit();
      exec("COMMIT");
      return added;
    } catch (...) {
      if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  std::vector<DeviceEntry> devices() override {
    reconnectIfLost();
    Result r = params("SELECT id, address, firmware, mac, device_id FROM device ORDER BY address, mac, device_id, id",
                      0, nullptr);
    std::vector<DeviceEntry> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.integer(i, 0), {r.at(i, 1), r.at(i, 2), r.at(i, 3), r.at(i, 4)}});
    return out;
  }

  std::vector<HourTotal> hourTotals(int64_t device, int fromDay, int toDay) override {
    reconnectIfLost();
    std::string d = std::to_string(device), f = std::to_string(fromDay), t = std::to_string(toDay);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    Result r = params("SELECT day, hour, get_on, get_off FROM hour_total WHERE device = $1 AND day BETWEEN $2 AND $3"
                      " ORDER BY day, hour", 3, p);
    std::vector<HourTotal> out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({static_cast<int>(r.integer(i, 0)), static_cast<int>(r.integer(i, 1)), r.integer(i, 2), r.integer(i, 3)});
    return out;
  }

  void records(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) override {
    reconnectIfLost();
    std::string d = std::to_string(device), f = std::to_string(int64_t{fromDay} * 1000000),
                t = std::to_string(int64_t{toDay} * 1000000 + 999999);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    if (!PQsendQueryParams(conn_, SELECT_RECORDS, 3, nullptr, p, nullptr, nullptr, 0))
      throw ArchiveError(where_ + ": " + trimmed(PQerrorMessage(conn_)));
    PQsetSingleRowMode(conn_);  // a month of records is not held in memory twice
    std::string failure;
    while (PGresult* raw = PQgetResult(conn_)) {
      Result r(raw);
      ExecStatusType st = PQresultStatus(raw);
      if (st == PGRES_SINGLE_TUPLE) {
        if (failure.empty()) fn(decode(r));
      } else if (st != PGRES_TUPLES_OK && failure.empty()) {
        failure = trimmed(PQresultErrorMessage(raw));
      }
    }
    if (!failure.empty()) throw ArchiveError(where_ + ": " + failure);
  }

  int64_t recordCount() override {
    reconnectIfLost();
    return params("SELECT count(*) FROM record", 0, nullptr).integer(0, 0);
  }

  int schemaVersion() override {
    reconnectIfLost();
    Result r = params("SELECT version FROM schema_version", 0, nullptr);
    return r.rows() ? static_cast<int>(r.integer(0, 0)) : 0;
  }

 private:
  static CountRecord decode(const Result& r) {
    auto i = [&](int c) { return static_cast<int>(r.integer(0, c)); };
    auto f = [&](int c) { return static_cast<float>(std::strtod(r.at(0, c), nullptr)); };
    CountRecord x;
    x.id = i(0);
    x.type = static_cast<int8_t>(i(1));
    x.year = static_cast<int8_t>(i(2) - 2000);
    x.month = static_cast<int8_t>(i(3));
    x.day = static_cast<int8_t>(i(4));
    x.hour = static_cast<int8_t>(i(5));
    x.minute = static_cast<int8_t>(i(6));
    x.second = static_cast<int8_t>(i(7));
    x.validity = static_cast<char>(i(8));
    x.inCount = i(9);
    x.outCount = i(10);
    x.latitude = f(11);
    x.longitude = f(12);
    x.speed = f(13);
    x.latitudeHemisphere = static_cast<char>(i(14));
    x.longitudeHemisphere = static_cast<char>(i(15));
    return x;
  }

  void fail(PGresult* r) {
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string why = trimmed(primary ? primary : r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (why.empty()) why = trimmed(PQerrorMessage(conn_));
    throw ArchiveError(where_ + ": " + why);
  }

  void exec(const char* sql) {
    Result r(PQexec(conn_, sql));
    ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get());
  }

  Result params(const char* sql, int n, const char* const* values) {
    Result r(PQexecParams(conn_, sql, n, nullptr, values, nullptr, nullptr, 0));
    ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get());
    return r;
  }

  void prepareSession() {
    exec("SET client_min_messages = warning");
  }

  // A server that went away (or restarted) is reached again before the next call.
  void reconnectIfLost() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) throw ArchiveError(where_ + " cannot be reached: " + trimmed(PQerrorMessage(conn_)));
    prepareSession();
    sessionTable_ = false;
  }

  void copyIn(const std::string& key, const std::vector<CountRecord>& records) {
    if (!sessionTable_) {
      exec("CREATE TEMP TABLE IF NOT EXISTS incoming (LIKE record) ON COMMIT DELETE ROWS");
      sessionTable_ = true;
    }
    {
      Result start(PQexec(conn_, "COPY incoming FROM STDIN"));
      if (PQresultStatus(start.get()) != PGRES_COPY_IN) fail(start.get());
    }
    std::string buf;
    buf.reserve(1 << 20);
    char line[512];
    auto flush = [&] {
      if (PQputCopyData(conn_, buf.data(), static_cast<int>(buf.size())) != 1)
        throw ArchiveError(where_ + ": " + trimmed(PQerrorMessage(conn_)));
      buf.clear();
    };
    for (const CountRecord& r : records) {
      int n = std::snprintf(line, sizeof line,
                            "%s\t%d\t%d\t%lld\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%.9g\t%.9g\t%.9g\t%d\t%d\n",
                            key.c_str(), r.id, r.type, static_cast<long long>(recordStamp(r)), r.fullYear(), r.month,
                            r.day, r.hour, r.minute, r.second, static_cast<signed char>(r.validity), r.inCount,
                            r.outCount, static_cast<double>(r.latitude), static_cast<double>(r.longitude),
                            static_cast<double>(r.speed), static_cast<signed char>(r.latitudeHemisphere),
                            static_cast<signed char>(r.longitudeHemisphere));
      buf.append(line, static_cast<size_t>(n));
      if (buf.size() > (1 << 20) - 512) flush();
    }
    flush();
    if (PQputCopyEnd(conn_, nullptr) != 1) throw ArchiveError(where_ + ": " + trimmed(PQerrorMessage(conn_)));
    std::string failure;
    while (PGresult* raw = PQgetResult(conn_)) {
      Result r(raw);
      if (PQresultStatus(raw) != PGRES_COMMAND_OK && failure.empty()) failure = trimmed(PQresultErrorMessage(raw));
    }
    if (!failure.empty()) throw ArchiveError(where_ + ": " + failure);
  }

  int storedVersion() {
    Result t = params("SELECT to_regclass('schema_version') IS NOT NULL", 0, nullptr);
    if (std::string(t.at(0, 0)) != "t") return 0;
    Result v = params("SELECT version FROM schema_version", 0, nullptr);
    return v.rows() ? static_cast<int>(v.integer(0, 0)) : 0;
  }

  void checkNotNewer(int version) {
    if (version > latestSchemaVersion())
      throw ArchiveError(where_ + " has schema version " + std::to_string(version) +
                         ", newer than this client knows (" + std::to_string(latestSchemaVersion()) + ")");
  }

  void migrate(int target) {
    int version = storedVersion();
    checkNotNewer(version);
    if (version >= target) return;  // nothing to write: a read-only archive opens for reading
    exec("BEGIN");
    try {
      // Two clients starting at once: the second waits and then finds the schema up to date.
      exec("SELECT pg_advisory_xact_lock(7262217)");
      exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
      Result v = params("SELECT version FROM schema_version", 0, nullptr);
      version = v.rows() ? static_cast<int>(v.integer(0, 0)) : 0;
      if (!v.rows()) exec("INSERT INTO schema_version VALUES(0)");
      checkNotNewer(version);
      for (const MigrationStep& step : archiveMigrations()) {
        if (step.version <= version || step.version > target) continue;
        exec(step.postgresql);
        std::string n = std::to_string(step.version);
        const char* p[1] = {n.c_str()};
        params("UPDATE schema_version SET version = $1", 1, p);
      }
      exec("COMMIT");
    } catch (...) {
      if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  std::string conninfo_, host_, dbname_, where_;
  PGconn* conn_ = nullptr;
  bool sessionTable_ = false;
};

}  // namespace

std::unique_ptr<ArchiveStore> openPostgresArchive(const std::string& conninfo, int upTo) {
  return std::make_unique<PgStore>(conninfo, upTo);
}

}  // namespace tarvo
