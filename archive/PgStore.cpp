// The archive on a PostgreSQL server: one store for every PC of a depot.
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "archive/ArchiveStore.h"
#include "archive/LibPq.h"
#include "archive/PgCopyRows.h"
#include "archive/Schema.h"

namespace tarvo {

namespace {

// Loaded by the first store made: every call below comes after that.
const LibPq& pq() { return loadLibPq(); }

// A device is found by its MAC and Device ID, its address following it; one not identified by
// its address alone. Firmware and Device ID go as the device's bytes ($3, $4: bytea in hex).
constexpr const char* UPSERT_IDENTIFIED =
    "INSERT INTO device(address, mac, device_id, firmware) VALUES($1, $2, $3, $4)"
    " ON CONFLICT(mac, device_id) WHERE mac <> '' DO UPDATE SET address = excluded.address, firmware ="
    " CASE WHEN excluded.firmware <> ''::bytea THEN excluded.firmware ELSE device.firmware END RETURNING id";
constexpr const char* UPSERT_UNIDENTIFIED =
    "INSERT INTO device(address, mac, device_id, firmware) VALUES($1, $2, $3, $4)"
    " ON CONFLICT(address, mac, device_id) DO UPDATE SET firmware ="
    " CASE WHEN excluded.firmware <> ''::bytea THEN excluded.firmware ELSE device.firmware END RETURNING id";
constexpr const char* SEEN_AT =
    "INSERT INTO device_address(device, address, first_seen, last_seen) VALUES($1, $2, $3, $3)"
    " ON CONFLICT(device, address) DO UPDATE SET"
    " first_seen = CASE WHEN excluded.first_seen < device_address.first_seen THEN excluded.first_seen"
    "   ELSE device_address.first_seen END,"
    " last_seen = CASE WHEN excluded.last_seen > device_address.last_seen THEN excluded.last_seen"
    "   ELSE device_address.last_seen END";
// After the merge of a download: what it holds with other values than the archive is kept
// apart (a record twice in the reply with other values too), and counted.
constexpr const char* KEEP_DIFFERING =
    "WITH differing AS (SELECT i.* FROM incoming i JOIN record k ON k.device = i.device AND k.rec_id = i.rec_id"
    "   AND k.type = i.type AND k.stamp = i.stamp"
    "   WHERE k.validity <> i.validity OR k.in_count <> i.in_count OR k.out_count <> i.out_count"
    "   OR k.latitude <> i.latitude OR k.longitude <> i.longitude OR k.speed <> i.speed"
    "   OR k.lat_hemisphere <> i.lat_hemisphere OR k.lng_hemisphere <> i.lng_hemisphere),"
    " kept AS (INSERT INTO record_conflict SELECT * FROM differing ON CONFLICT DO NOTHING RETURNING 1)"
    " SELECT (SELECT count(*) FROM differing), (SELECT count(*) FROM kept)";
constexpr const char* SELECT_CONFLICTS =
    "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
    " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record_conflict"
    " WHERE device = $1 AND stamp BETWEEN $2 AND $3 ORDER BY stamp, rec_id, type";

// bytea in and out as text: "\\x" and two hex digits a byte.
std::string byteaText(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\\x";
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}
std::string fromByteaText(const char* text) {
  std::string t = text ? text : "";
  if (t.rfind("\\x", 0) != 0) return t;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 2; i + 1 < t.size(); i += 2) out += static_cast<char>(nibble(t[i]) << 4 | nibble(t[i + 1]));
  return out;
}

// A download none of whose records the archive holds (none of that device in its time span,
// $2 to $3) goes by COPY straight into the records, its boardings summed here.
constexpr const char* ANY_ARCHIVED =
    "SELECT EXISTS(SELECT 1 FROM record WHERE device = $1 AND stamp BETWEEN $2 AND $3)";
constexpr const char* ADD_HOURS =
    "INSERT INTO hour_total(device, day, hour, get_on, get_off)"
    " SELECT $1::bigint, day, hour, get_on, get_off"
    " FROM unnest($2::integer[], $3::smallint[], $4::bigint[], $5::bigint[]) AS t(day, hour, get_on, get_off)"
    " ON CONFLICT(device, day, hour) DO UPDATE SET get_on = hour_total.get_on + excluded.get_on,"
    " get_off = hour_total.get_off + excluded.get_off";
// Any other (records known, a record twice in the reply, another PC storing the same records
// at once) arrives by COPY in a session table; one statement then adds the new records and
// their boardings and counts them.
constexpr const char* MERGE_INCOMING =
    "WITH added AS (INSERT INTO record SELECT * FROM incoming ON CONFLICT DO NOTHING"
    "   RETURNING stamp, hour, type, in_count, out_count),"
    " hours AS (INSERT INTO hour_total(device, day, hour, get_on, get_off)"
    "   SELECT $1::bigint, stamp / 1000000, hour, SUM(in_count), SUM(out_count) FROM added"
    "   WHERE type IN (7, 8, 9, 10, 20, 21, 24, 25) GROUP BY stamp / 1000000, hour"
    "   ON CONFLICT(device, day, hour) DO UPDATE SET get_on = hour_total.get_on + excluded.get_on,"
    "   get_off = hour_total.get_off + excluded.get_off RETURNING 1)"
    " SELECT (SELECT count(*) FROM added), (SELECT count(*) FROM hours)";
constexpr const char* UNIQUE_VIOLATION = "23505";
constexpr const char* SELECT_RECORDS =
    "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
    " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record"
    " WHERE device = $1 AND stamp BETWEEN $2 AND $3 ORDER BY stamp, rec_id, type";

// The window's reads (ArchiveViews.h).
constexpr const char* STATION_TOTALS =
    "SELECT stamp / 1000000, hour, type, SUM(in_count), SUM(out_count),"
    " SUM(((in_count >> 16) & 65535) + (in_count & 65535)), SUM(((out_count >> 16) & 65535) + (out_count & 65535))"
    " FROM record WHERE device = $1 AND stamp BETWEEN $2 AND $3 AND type IN (19, 35)"
    " GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";
const std::string IMPOSSIBLE_RECORDS =
    std::string(
        "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
        " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record WHERE device = $1 AND NOT ") +
    POSSIBLE_TIME_SQL + " ORDER BY stamp, rec_id, type";
const std::string NEWEST_POSSIBLE =
    std::string("SELECT stamp FROM record WHERE device = $1 AND ") + POSSIBLE_TIME_SQL + " ORDER BY stamp DESC LIMIT 1";

// Results are freed however the caller leaves.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { pq().PQclear(r_); }
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return r_; }
  int rows() const { return pq().PQntuples(r_); }
  const char* at(int row, int col) const { return pq().PQgetvalue(r_, row, col); }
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
    PQconninfoOption* opts = pq().PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
      std::string why = trimmed(err);
      pq().PQfreemem(err);
      throw ArchiveError("the archive server address is not valid: " + why);
    }
    bool password = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
      if (std::string(o->keyword) == "password" && o->val && *o->val) password = true;
      if (std::string(o->keyword) == "host" && o->val) host_ = o->val;
      if (std::string(o->keyword) == "dbname" && o->val) dbname_ = o->val;
    }
    pq().PQconninfoFree(opts);
    if (password)
      throw ArchiveError("the archive server address holds a password; it belongs in PGPASSFILE or ~/.pgpass");
    where_ = "the archive server " + (host_.empty() ? std::string("(local)") : host_) +
             (dbname_.empty() ? "" : "/" + dbname_);
    conn_ = pq().PQconnectdb(conninfo.c_str());
    if (pq().PQstatus(conn_) != CONNECTION_OK) {
      std::string why = trimmed(pq().PQerrorMessage(conn_));
      pq().PQfinish(conn_);
      throw ArchiveError(where_ + " cannot be reached: " + why);
    }
    try {
      prepareSession();
      migrate(upTo ? upTo : latestSchemaVersion());
    } catch (...) {
      pq().PQfinish(conn_);
      throw;
    }
  }
  ~PgStore() override { pq().PQfinish(conn_); }

  StoreResult store(const ArchiveDevice& device, const std::vector<CountRecord>& records, int today) override {
    reconnectIfLost();
    exec("BEGIN");
    try {
      const std::string id = byteaText(device.identified() ? device.deviceId : ""),
                        firmware = byteaText(device.firmware);
      const char* dev[4] = {device.address.c_str(), device.mac.c_str(), id.c_str(), firmware.c_str()};
      Result up = params(device.identified() ? UPSERT_IDENTIFIED : UPSERT_UNIDENTIFIED, 4, dev);
      const std::string key = up.at(0, 0);
      const std::string day = std::to_string(today ? today : todayOnThisPc());
      const char* seen[3] = {key.c_str(), device.address.c_str(), day.c_str()};
      params(SEEN_AT, 3, seen);
      StoreResult added{records.size(), 0};
      if (!storeAllNew(key, records)) {
        createSessionTable();
        if (std::optional<Failure> f = copyRecords("COPY incoming FROM STDIN (FORMAT binary)", key, records))
          throw ArchiveError(where_ + ": " + f->message);
        const char* p[1] = {key.c_str()};
        added.added = static_cast<size_t>(params(MERGE_INCOMING, 1, p).integer(0, 0));
        added.differing = static_cast<size_t>(params(KEEP_DIFFERING, 0, nullptr).integer(0, 0));
      }
      if (beforeCommit) beforeCommit();
      exec("COMMIT");
      return added;
    } catch (...) {
      if (pq().PQstatus(conn_) == CONNECTION_OK) pq().PQclear(pq().PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  std::vector<DeviceEntry> devices() override {
    reconnectIfLost();
    Result r = params("SELECT id, address, firmware, mac, device_id FROM device ORDER BY address, mac, device_id, id",
                      0, nullptr);
    std::vector<DeviceEntry> out;
    out.reserve(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.integer(i, 0), {r.at(i, 1), fromByteaText(r.at(i, 2)), r.at(i, 3), fromByteaText(r.at(i, 4))}});
    return out;
  }

  std::vector<AddressSeen> addresses(int64_t device) override {
    reconnectIfLost();
    std::string d = std::to_string(device);
    const char* p[1] = {d.c_str()};
    Result r = params(
        "SELECT address, first_seen, last_seen FROM device_address WHERE device = $1"
        " ORDER BY first_seen, last_seen, address",
        1, p);
    std::vector<AddressSeen> out;
    out.reserve(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.at(i, 0), static_cast<int>(r.integer(i, 1)), static_cast<int>(r.integer(i, 2))});
    return out;
  }

  StoreResult merge(int64_t from, int64_t into) override {
    reconnectIfLost();
    exec("BEGIN");
    try {
      std::string f = std::to_string(from), t = std::to_string(into);
      const char* pair[2] = {f.c_str(), t.c_str()};
      // Locked first, so a store of either device waits for the merge to end.
      Result found = params("SELECT id FROM device WHERE id IN ($1, $2) FOR UPDATE", 2, pair);
      if (from == into || found.rows() != 2) throw ArchiveError(where_ + ": no such pair of devices to merge");
      const char* one[1] = {t.c_str()};
      const char* counts =
          "SELECT (SELECT count(*) FROM record WHERE device = $1),"
          " (SELECT count(*) FROM record_conflict WHERE device = $1)";
      Result before = params(counts, 1, one);
      exec("CREATE TEMP TABLE IF NOT EXISTS device_merge(from_device BIGINT NOT NULL, into_device BIGINT NOT NULL)");
      params("INSERT INTO device_merge VALUES($1, $2)", 2, pair);
      exec(mergeDevicesSql());
      Result after = params(counts, 1, one);
      StoreResult moved{static_cast<size_t>(after.integer(0, 0) - before.integer(0, 0)),
                        static_cast<size_t>(after.integer(0, 1) - before.integer(0, 1))};
      if (beforeCommit) beforeCommit();
      exec("COMMIT");
      return moved;
    } catch (...) {
      if (pq().PQstatus(conn_) == CONNECTION_OK) pq().PQclear(pq().PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  void conflicts(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) override {
    reconnectIfLost();
    std::string d = std::to_string(device), f = std::to_string(int64_t{fromDay} * 1000000),
                t = std::to_string(int64_t{toDay} * 1000000 + 999999);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    Result r = params(SELECT_CONFLICTS, 3, p);
    for (int i = 0; i < r.rows(); ++i) fn(decode(r, i));
  }

  int64_t conflictCount() override {
    reconnectIfLost();
    return params("SELECT count(*) FROM record_conflict", 0, nullptr).integer(0, 0);
  }

  std::vector<HourTotal> hourTotals(int64_t device, int fromDay, int toDay) override {
    reconnectIfLost();
    std::string d = std::to_string(device), f = std::to_string(fromDay), t = std::to_string(toDay);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    Result r = params(
        "SELECT day, hour, get_on, get_off FROM hour_total WHERE device = $1 AND day BETWEEN $2 AND $3"
        " ORDER BY day, hour",
        3, p);
    std::vector<HourTotal> out;
    out.reserve(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
      out.push_back(
          {static_cast<int>(r.integer(i, 0)), static_cast<int>(r.integer(i, 1)), r.integer(i, 2), r.integer(i, 3)});
    return out;
  }

  void records(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) override {
    reconnectIfLost();
    std::string d = std::to_string(device), f = std::to_string(int64_t{fromDay} * 1000000),
                t = std::to_string(int64_t{toDay} * 1000000 + 999999);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    if (!pq().PQsendQueryParams(conn_, SELECT_RECORDS, 3, nullptr, p, nullptr, nullptr, 0))
      throw ArchiveError(where_ + ": " + trimmed(pq().PQerrorMessage(conn_)));
    streamRecords(fn);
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

  std::vector<TypeHourTotal> stationTotals(int64_t device, int fromDay, int toDay) override {
    reconnectIfLost();
    std::string d = std::to_string(device), f = std::to_string(int64_t{fromDay} * 1000000),
                t = std::to_string(int64_t{toDay} * 1000000 + 999999);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    Result r = params(STATION_TOTALS, 3, p);
    std::vector<TypeHourTotal> out;
    out.reserve(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({static_cast<int>(r.integer(i, 0)), static_cast<int>(r.integer(i, 1)),
                     static_cast<int>(r.integer(i, 2)), r.integer(i, 3), r.integer(i, 4), r.integer(i, 5),
                     r.integer(i, 6)});
    return out;
  }

  void impossibleRecords(int64_t device, const std::function<void(const CountRecord&)>& fn) override {
    reconnectIfLost();
    std::string d = std::to_string(device);
    const char* p[1] = {d.c_str()};
    if (!pq().PQsendQueryParams(conn_, IMPOSSIBLE_RECORDS.c_str(), 1, nullptr, p, nullptr, nullptr, 0))
      throw ArchiveError(where_ + ": " + trimmed(pq().PQerrorMessage(conn_)));
    streamRecords(fn);
  }

  // The rows of the query just sent, one at a time: a month of records is not held in memory twice.
  void streamRecords(const std::function<void(const CountRecord&)>& fn) {
    pq().PQsetSingleRowMode(conn_);
    std::string failure;
    while (PGresult* raw = pq().PQgetResult(conn_)) {
      Result r(raw);
      ExecStatusType st = pq().PQresultStatus(raw);
      if (st == PGRES_SINGLE_TUPLE) {
        if (failure.empty()) fn(decode(r));
      } else if (st != PGRES_TUPLES_OK && failure.empty()) {
        failure = trimmed(pq().PQresultErrorMessage(raw));
      }
    }
    if (!failure.empty()) throw ArchiveError(where_ + ": " + failure);
  }

  int newestPossibleDay(int64_t device) override {
    reconnectIfLost();
    std::string d = std::to_string(device);
    const char* p[1] = {d.c_str()};
    Result r = params(NEWEST_POSSIBLE.c_str(), 1, p);
    return r.rows() ? static_cast<int>(r.integer(0, 0) / 1000000) : 0;
  }

 private:
  static CountRecord decode(const Result& r, int row = 0) {
    auto i = [&](int c) { return static_cast<int>(r.integer(row, c)); };
    auto f = [&](int c) { return static_cast<float>(std::strtod(r.at(row, c), nullptr)); };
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
    const char* primary = r ? pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string why = trimmed(primary ? primary : r ? pq().PQresultErrorMessage(r) : pq().PQerrorMessage(conn_));
    if (why.empty()) why = trimmed(pq().PQerrorMessage(conn_));
    throw ArchiveError(where_ + ": " + why);
  }

  void exec(const char* sql) {
    Result r(pq().PQexec(conn_, sql));
    ExecStatusType st = pq().PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get());
  }

  Result params(const char* sql, int n, const char* const* values) {
    Result r(pq().PQexecParams(conn_, sql, n, nullptr, values, nullptr, nullptr, 0));
    ExecStatusType st = pq().PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get());
    return r;
  }

  // True when every record was new and is stored; false, with nothing stored, when some may be
  // known already.
  bool storeAllNew(const std::string& key, const std::vector<CountRecord>& records) {
    int64_t first = 0, last = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      int64_t stamp = recordStamp(records[i]);
      if (i == 0 || stamp < first) first = stamp;
      if (i == 0 || stamp > last) last = stamp;
    }
    std::string from = std::to_string(first), to = std::to_string(last);
    const char* span[3] = {key.c_str(), from.c_str(), to.c_str()};
    if (std::string(params(ANY_ARCHIVED, 3, span).at(0, 0)) == "t") return false;
    exec("SAVEPOINT all_new");
    if (std::optional<Failure> f = copyRecords("COPY record FROM STDIN (FORMAT binary)", key, records)) {
      if (f->state != UNIQUE_VIOLATION) throw ArchiveError(where_ + ": " + f->message);
      exec("ROLLBACK TO SAVEPOINT all_new");
      return false;
    }
    std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;  // (day, hour) -> boardings
    for (const CountRecord& r : records) {
      if (!boardingType(r.type)) continue;
      auto& h = hours[{static_cast<int>(recordStamp(r) / 1000000), r.hour}];
      h.first += r.inCount;
      h.second += r.outCount;
    }
    std::string days, hourOfDay, on, off;
    for (const auto& [at, counts] : hours) {
      // Appended piece by piece: a separator put in front of a new number is an insert, which
      // gcc 12 at -O3 takes for an overlapping copy (-Wrestrict).
      const char* sep = days.empty() ? "" : ",";
      days.append(sep).append(std::to_string(at.first));
      hourOfDay.append(sep).append(std::to_string(at.second));
      on.append(sep).append(std::to_string(counts.first));
      off.append(sep).append(std::to_string(counts.second));
    }
    days = "{" + days + "}", hourOfDay = "{" + hourOfDay + "}", on = "{" + on + "}", off = "{" + off + "}";
    const char* add[5] = {key.c_str(), days.c_str(), hourOfDay.c_str(), on.c_str(), off.c_str()};
    params(ADD_HOURS, 5, add);
    return true;
  }

  // A client that died (killed, its PC off) must not keep its session's locks: without a check
  // the server notices only when it next talks to the client, and a session waiting for a lock
  // waits, holding the rows it wrote, until that lock is granted. The server looks at the
  // connection every second (a server of 14 or later knows the setting), probes a silent network
  // peer after a minute, drops a transaction of ours left idle for minutes, and names the
  // sessions so a person can tell them apart.
  void prepareSession() {
    exec(
        "SET client_min_messages = warning;"
        " SELECT set_config('application_name', 'tarvo-client', false) WHERE current_setting('application_name') = '';"
        " SET idle_in_transaction_session_timeout = '5min';"
        " SET tcp_keepalives_idle = 60; SET tcp_keepalives_interval = 10; SET tcp_keepalives_count = 3;"
        " SELECT set_config(name, '1000', false) FROM pg_settings WHERE name = 'client_connection_check_interval'");
  }

  // A server that went away (or restarted) is reached again before the next call.
  void reconnectIfLost() {
    if (pq().PQstatus(conn_) == CONNECTION_OK) return;
    pq().PQreset(conn_);
    if (pq().PQstatus(conn_) != CONNECTION_OK)
      throw ArchiveError(where_ + " cannot be reached: " + trimmed(pq().PQerrorMessage(conn_)));
    prepareSession();
    sessionTable_ = false;
  }

  void createSessionTable() {
    if (sessionTable_) return;
    exec("CREATE TEMP TABLE IF NOT EXISTS incoming (LIKE record) ON COMMIT DELETE ROWS");
    sessionTable_ = true;
  }

  struct Failure {
    std::string state;  // SQLSTATE
    std::string message;
  };

  // Binary COPY: the server parses no text, and the positions arrive as the device's floats.
  std::optional<Failure> copyRecords(const char* copy, const std::string& key,
                                     const std::vector<CountRecord>& records) {
    {
      Result start(pq().PQexec(conn_, copy));
      if (pq().PQresultStatus(start.get()) != PGRES_COPY_IN) fail(start.get());
    }
    CopyRows rows;
    const int64_t device = std::strtoll(key.c_str(), nullptr, 10);
    auto flush = [&] {
      if (pq().PQputCopyData(conn_, rows.data(), static_cast<int>(rows.size())) != 1)
        throw ArchiveError(where_ + ": " + trimmed(pq().PQerrorMessage(conn_)));
      rows.clear();
    };
    for (const CountRecord& r : records) {
      rows.row(18);
      rows.int8(device).int4(r.id).int2(r.type).int8(recordStamp(r));
      rows.int2(r.fullYear()).int2(r.month).int2(r.day).int2(r.hour).int2(r.minute).int2(r.second);
      rows.int2(static_cast<signed char>(r.validity)).int4(r.inCount).int4(r.outCount);
      rows.float8(r.latitude).float8(r.longitude).float8(r.speed);
      rows.int2(static_cast<signed char>(r.latitudeHemisphere)).int2(static_cast<signed char>(r.longitudeHemisphere));
      if (rows.size() > (1 << 20)) flush();
    }
    rows.end();
    flush();
    if (pq().PQputCopyEnd(conn_, nullptr) != 1) throw ArchiveError(where_ + ": " + trimmed(pq().PQerrorMessage(conn_)));
    std::optional<Failure> failure;
    while (PGresult* raw = pq().PQgetResult(conn_)) {
      Result r(raw);
      if (pq().PQresultStatus(raw) != PGRES_COMMAND_OK && !failure) {
        const char* state = pq().PQresultErrorField(raw, PG_DIAG_SQLSTATE);
        const char* primary = pq().PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY);
        failure = Failure{state ? state : "", trimmed(primary ? primary : pq().PQresultErrorMessage(raw))};
      }
    }
    if (failure && failure->message.empty()) failure->message = trimmed(pq().PQerrorMessage(conn_));
    return failure;
  }

  // Texts an older client decoded go back to the device's bytes.
  void restoreDeviceBytes() {
    Result r = params("SELECT id, firmware, device_id FROM device", 0, nullptr);
    for (int i = 0; i < r.rows(); ++i) {
      std::string firmware = byteaText(legacyTextToDeviceBytes(fromByteaText(r.at(i, 1))));
      std::string id = byteaText(legacyTextToDeviceBytes(fromByteaText(r.at(i, 2))));
      const char* p[3] = {firmware.c_str(), id.c_str(), r.at(i, 0)};
      params("UPDATE device SET firmware = $1, device_id = $2 WHERE id = $3", 3, p);
    }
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
        if (step.version == IDENTITY_SCHEMA_VERSION) restoreDeviceBytes();
        std::string n = std::to_string(step.version);
        const char* p[1] = {n.c_str()};
        params("UPDATE schema_version SET version = $1", 1, p);
      }
      exec("COMMIT");
    } catch (...) {
      if (pq().PQstatus(conn_) == CONNECTION_OK) pq().PQclear(pq().PQexec(conn_, "ROLLBACK"));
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
