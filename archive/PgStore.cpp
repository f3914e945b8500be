// The archive on a PostgreSQL server: one store for every PC of a depot.
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "archive/ArchiveStore.h"
#include "archive/PgMigration.h"
#include "archive/PgSession.h"
#include "archive/Schema.h"

namespace tarvo {

namespace {

// A device is found by its MAC and Device ID, its address following it; one not identified by
// its address alone. Firmware and Device ID go as the device's bytes ($3, $4: bytea in hex).
constexpr const char* UPSERT_IDENTIFIED =
    "INSERT INTO device(address, mac, device_id, firmware) VALUES($1, $2, $3, $4)"
    " ON CONFLICT(mac, device_id) WHERE mac <> '' DO UPDATE SET address = excluded.address, firmware ="
    " CASE WHEN excluded.firmware <> ''::bytea THEN excluded.firmware ELSE device.firmware END RETURNING id";
// The update also makes RETURNING give the id of a device already known; with DO NOTHING a
// conflict would return no row, and store() reads row 0 unconditionally.
constexpr const char* UPSERT_UNIDENTIFIED =
    "INSERT INTO device(address, mac, device_id, firmware) VALUES($1, $2, $3, $4)"
    " ON CONFLICT(address, mac, device_id) DO UPDATE SET firmware ="
    " CASE WHEN excluded.firmware <> ''::bytea THEN excluded.firmware ELSE device.firmware END RETURNING id";
// The one day in $3 serves as both ends, so a conflict can only widen the stored range: with 10 to
// 20 stored, day 5 gives 5 to 20 and day 15 changes nothing. Stores may therefore come in any
// order of days.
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
// decode() reads these columns by position. SELECT_RECORDS and IMPOSSIBLE_RECORDS repeat the same
// list, so a column moved or added here has to change in all three and in decode().
constexpr const char* SELECT_CONFLICTS =
    "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
    " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record_conflict"
    " WHERE device = $1 AND stamp BETWEEN $2 AND $3 ORDER BY stamp, rec_id, type";

// A download none of whose records the archive holds (none of that device in its time span,
// $2 to $3) goes by COPY straight into the records, its boardings summed here.
constexpr const char* ANY_ARCHIVED =
    "SELECT EXISTS(SELECT 1 FROM record WHERE device = $1 AND stamp BETWEEN $2 AND $3)";
// unnest turns the four parallel arrays into one row per hour. A (day, hour) pair may appear only
// once in them, since PostgreSQL refuses an ON CONFLICT DO UPDATE that touches the same row twice
// in one statement.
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
// The SQLSTATE of a duplicate key, the one COPY failure that storeAllNew() answers by falling back
// to the merge instead of throwing.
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
// NOT binds tighter than AND and OR in SQL, so POSSIBLE_TIME_SQL has to be one parenthesised
// condition for this to select the exact opposite of NEWEST_POSSIBLE's records.
const std::string IMPOSSIBLE_RECORDS =
    std::string(
        "SELECT rec_id, type, year, month, day, hour, minute, second, validity, in_count, out_count,"
        " latitude, longitude, speed, lat_hemisphere, lng_hemisphere FROM record WHERE device = $1 AND NOT ") +
    POSSIBLE_TIME_SQL + " ORDER BY stamp, rec_id, type";
// Yields no row at all for a device without a record of a possible time; newestPossibleDay() turns
// that into 0.
const std::string NEWEST_POSSIBLE =
    std::string("SELECT stamp FROM record WHERE device = $1 AND ") + POSSIBLE_TIME_SQL + " ORDER BY stamp DESC LIMIT 1";

// Runs every archive operation over one session. Each public method first reaches the server again
// if it was lost, before any transaction begins, because a BEGIN and its locks would not survive a
// new connection. Parameters travel as text, so the strings behind the pointer arrays must live
// until the call returns. store() and merge() each do their work in one transaction and roll it
// back on any exception.
class PgStore : public ArchiveStore {
 public:
  // An `upTo` of 0 means the latest schema. The migration runs before the object exists for a
  // caller, so no method meets tables that have not been brought up to that version.
  PgStore(const std::string& conninfo, int upTo) : db_(conninfo) {
    migratePostgresArchive(db_, upTo ? upTo : latestSchemaVersion());
  }

  // Finds or creates the device, notes its address for the day, then tries the direct COPY of
  // storeAllNew() and falls back to the session table and merge. All of it commits together, so a
  // failure leaves neither a device without its records nor hour totals without the records they
  // sum.
  StoreResult store(const ArchiveDevice& device, const std::vector<CountRecord>& records, int today) override {
    reconnectIfLost();
    exec("BEGIN");
    try {
      const std::string id = byteaText(device.identified() ? device.deviceId : ""),
                        firmware = byteaText(device.firmware);
      const char* dev[4] = {device.address.c_str(), device.mac.c_str(), id.c_str(), firmware.c_str()};
      // Besides giving the id, the upsert holds the device's row until the transaction ends: a
      // second store of the same device waits here, as does a merge() that wants to lock it.
      PgResult up = params(device.identified() ? UPSERT_IDENTIFIED : UPSERT_UNIDENTIFIED, 4, dev);
      const std::string key = up.at(0, 0);
      const std::string day = std::to_string(today ? today : todayOnThisPc());
      const char* seen[3] = {key.c_str(), device.address.c_str(), day.c_str()};
      params(SEEN_AT, 3, seen);
      // Starts as the all-new outcome, every record added and none differing. That stands when
      // storeAllNew() succeeds; otherwise both counts are replaced below.
      StoreResult added{records.size(), 0};
      if (!storeAllNew(key, records)) {
        createSessionTable();
        if (std::optional<PgSession::Failure> f = copyRecords("COPY incoming FROM STDIN (FORMAT binary)", key, records))
          throw ArchiveError(db_.where() + ": " + f->message);
        const char* p[1] = {key.c_str()};
        added.added = static_cast<size_t>(params(MERGE_INCOMING, 1, p).integer(0, 0));
        // Has to be a statement of its own after the merge: it compares with the records just
        // added too, so of two records in one reply with the same key and other values, the second
        // is found as differing from the first.
        added.differing = static_cast<size_t>(params(KEEP_DIFFERING, 0, nullptr).integer(0, 0));
      }
      // The hook runs with everything written but not yet committed; an exception from it undoes
      // the whole store.
      if (beforeCommit) beforeCommit();
      exec("COMMIT");
      return added;
    } catch (...) {
      // Ends the failed transaction so that the session can be used again; the bare throw then
      // passes on the original exception.
      db_.rollback();
      throw;
    }
  }

  std::vector<DeviceEntry> devices() override {
    reconnectIfLost();
    // The columns stand in the order the entry below is filled: the id, then address, firmware,
    // MAC and Device ID. Firmware and Device ID arrive as bytea text and are turned back into
    // bytes; the id at the end of the ordering settles ties.
    PgResult r = params("SELECT id, address, firmware, mac, device_id FROM device ORDER BY address, mac, device_id, id",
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
    PgResult r = params(
        "SELECT address, first_seen, last_seen FROM device_address WHERE device = $1"
        " ORDER BY first_seen, last_seen, address",
        1, p);
    std::vector<AddressSeen> out;
    out.reserve(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.at(i, 0), static_cast<int>(r.integer(i, 1)), static_cast<int>(r.integer(i, 2))});
    return out;
  }

  // Moves what `from` holds to `into` and returns how many records and conflicts `into` gained.
  StoreResult merge(int64_t from, int64_t into) override {
    reconnectIfLost();
    exec("BEGIN");
    try {
      std::string f = std::to_string(from), t = std::to_string(into);
      const char* pair[2] = {f.c_str(), t.c_str()};
      // Locked first, so a store of either device waits for the merge to end.
      PgResult found = params("SELECT id FROM device WHERE id IN ($1, $2) FOR UPDATE", 2, pair);
      // An unknown id leaves fewer than two rows found. Throwing inside the try block also gives
      // up the locks just taken, through the rollback.
      if (from == into || found.rows() != 2) throw ArchiveError(db_.where() + ": no such pair of devices to merge");
      const char* one[1] = {t.c_str()};
      const char* counts =
          "SELECT (SELECT count(*) FROM record WHERE device = $1),"
          " (SELECT count(*) FROM record_conflict WHERE device = $1)";
      PgResult before = params(counts, 1, one);
      // exec() takes no parameters, so the pair is left in this table for the statements of
      // mergeDevicesSql(). Being temporary, it is visible to this session alone.
      exec("CREATE TEMP TABLE IF NOT EXISTS device_merge(from_device BIGINT NOT NULL, into_device BIGINT NOT NULL)");
      params("INSERT INTO device_merge VALUES($1, $2)", 2, pair);
      exec(mergeDevicesSql());
      PgResult after = params(counts, 1, one);
      // Counted as the growth of `into`, not as the size of `from`: 100 records before and 130
      // after give 30.
      StoreResult moved{static_cast<size_t>(after.integer(0, 0) - before.integer(0, 0)),
                        static_cast<size_t>(after.integer(0, 1) - before.integer(0, 1))};
      if (beforeCommit) beforeCommit();
      exec("COMMIT");
      return moved;
    } catch (...) {
      db_.rollback();
      throw;
    }
  }

  void conflicts(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) override {
    reconnectIfLost();
    // A stamp is the day times 1000000 plus six digits for the time, so day 5 covers 5000000 to
    // 5999999, both ends included. The day is widened before multiplying, since a day of 2148
    // would already overflow 32 bits.
    std::string d = std::to_string(device), f = std::to_string(int64_t{fromDay} * 1000000),
                t = std::to_string(int64_t{toDay} * 1000000 + 999999);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    // The result is complete before the first call of `fn`, unlike in records(), which hands rows
    // over while the query still runs.
    PgResult r = params(SELECT_CONFLICTS, 3, p);
    for (int i = 0; i < r.rows(); ++i) fn(decode(r, i));
  }

  int64_t conflictCount() override {
    reconnectIfLost();
    return params("SELECT count(*) FROM record_conflict", 0, nullptr).integer(0, 0);
  }

  std::vector<HourTotal> hourTotals(int64_t device, int fromDay, int toDay) override {
    reconnectIfLost();
    // hour_total is keyed by the day itself, so the bounds go in unscaled, unlike the stamps of
    // the record queries.
    std::string d = std::to_string(device), f = std::to_string(fromDay), t = std::to_string(toDay);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    PgResult r = params(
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
    // Rows are decoded one at a time, so a long range is never held whole in memory. The
    // connection is busy with this query meanwhile: `fn` must not call back into the store.
    db_.streamRows(SELECT_RECORDS, 3, p, [&](const PgResult& r) { fn(decode(r)); });
  }

  int64_t recordCount() override {
    reconnectIfLost();
    return params("SELECT count(*) FROM record", 0, nullptr).integer(0, 0);
  }

  int schemaVersion() override {
    reconnectIfLost();
    PgResult r = params("SELECT version FROM schema_version", 0, nullptr);
    // An empty version table reads as version 0.
    return r.rows() ? static_cast<int>(r.integer(0, 0)) : 0;
  }

  std::vector<TypeHourTotal> stationTotals(int64_t device, int fromDay, int toDay) override {
    reconnectIfLost();
    std::string d = std::to_string(device), f = std::to_string(int64_t{fromDay} * 1000000),
                t = std::to_string(int64_t{toDay} * 1000000 + 999999);
    const char* p[3] = {d.c_str(), f.c_str(), t.c_str()};
    // Each count is summed twice, as it stands and as the sum of its 16-bit halves. An in_count of
    // 786435 (12 * 65536 + 3) adds 786435 to column 3 and 15 to column 5. The mask after the shift
    // keeps the upper half from 0 to 65535 even when the stored integer is negative.
    PgResult r = params(STATION_TOTALS, 3, p);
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
    // Takes no day range, since the day of an impossible time means nothing. As in records(), `fn`
    // runs while the query is open and must not use the store.
    db_.streamRows(IMPOSSIBLE_RECORDS.c_str(), 1, p, [&](const PgResult& r) { fn(decode(r)); });
  }

  int newestPossibleDay(int64_t device) override {
    reconnectIfLost();
    std::string d = std::to_string(device);
    const char* p[1] = {d.c_str()};
    PgResult r = params(NEWEST_POSSIBLE.c_str(), 1, p);
    // Dividing drops the six time digits: stamp 5143000 gives day 5.
    return r.rows() ? static_cast<int>(r.integer(0, 0) / 1000000) : 0;
  }

 private:
  // Reverses copyRecords() for a row selected with the shared column list. The default row 0
  // serves the streamed queries, whose results bring one row per call.
  static CountRecord decode(const PgResult& r, int row = 0) {
    auto i = [&](int c) { return static_cast<int>(r.integer(row, c)); };
    auto f = [&](int c) { return static_cast<float>(std::strtod(r.at(row, c), nullptr)); };
    CountRecord x;
    x.id = i(0);
    x.type = static_cast<int8_t>(i(1));
    // The table holds the full year and the record an 8-bit offset from 2000, so 2024 becomes 24.
    x.year = static_cast<int8_t>(i(2) - 2000);
    x.month = static_cast<int8_t>(i(3));
    x.day = static_cast<int8_t>(i(4));
    x.hour = static_cast<int8_t>(i(5));
    x.minute = static_cast<int8_t>(i(6));
    x.second = static_cast<int8_t>(i(7));
    // Stored as a signed number by copyRecords(), so a byte above 127 comes back as a negative
    // value and the cast restores the same byte. The hemispheres work alike.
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

  // True when every record was new and is stored; false, with nothing stored, when some may be
  // known already.
  bool storeAllNew(const std::string& key, const std::vector<CountRecord>& records) {
    // With no records the span stays 0 to 0, the COPY sends no rows and the hour arrays are empty.
    int64_t first = 0, last = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      int64_t stamp = recordStamp(records[i]);
      if (i == 0 || stamp < first) first = stamp;
      if (i == 0 || stamp > last) last = stamp;
    }
    std::string from = std::to_string(first), to = std::to_string(last);
    const char* span[3] = {key.c_str(), from.c_str(), to.c_str()};
    // One archived record of the device anywhere between the first and last stamp is enough to
    // choose the merge, even if it equals none of the new ones. The server writes a true boolean
    // as "t".
    if (std::string(params(ANY_ARCHIVED, 3, span).at(0, 0)) == "t") return false;
    // A failed COPY aborts the surrounding transaction in PostgreSQL. The savepoint confines that
    // to the COPY, so the device and address written earlier in store() survive and the merge can
    // follow in the same transaction.
    exec("SAVEPOINT all_new");
    if (std::optional<PgSession::Failure> f = copyRecords("COPY record FROM STDIN (FORMAT binary)", key, records)) {
      if (f->state != UNIQUE_VIOLATION) throw ArchiveError(db_.where() + ": " + f->message);
      exec("ROLLBACK TO SAVEPOINT all_new");
      return false;
    }
    // Summing into a map gives each (day, hour) once, as ADD_HOURS requires, and 64-bit sums leave
    // room beyond a single record's 32-bit counts.
    std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;  // (day, hour) -> boardings
    for (const CountRecord& r : records) {
      // Must accept the same types as the IN list of MERGE_INCOMING; otherwise the totals would
      // depend on which way a download was stored.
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
      // All four lists gain one element per hour, which keeps them aligned for unnest. Hours (5,
      // 14) with 3 on and 1 off and (5, 15) with 2 on and 4 off become {5,5}, {14,15}, {3,2} and
      // {1,4}.
      days.append(sep).append(std::to_string(at.first));
      hourOfDay.append(sep).append(std::to_string(at.second));
      on.append(sep).append(std::to_string(counts.first));
      off.append(sep).append(std::to_string(counts.second));
    }
    // Braces make PostgreSQL array literals; without any boarding each is "{}", which unnest turns
    // into no rows.
    days = "{" + days + "}", hourOfDay = "{" + hourOfDay + "}", on = "{" + on + "}", off = "{" + off + "}";
    const char* add[5] = {key.c_str(), days.c_str(), hourOfDay.c_str(), on.c_str(), off.c_str()};
    params(ADD_HOURS, 5, add);
    return true;
  }

  // The session's temporary table is gone with a connection that was lost.
  void reconnectIfLost() {
    if (db_.reconnectIfLost()) sessionTable_ = false;
  }
  void exec(const char* sql) { db_.exec(sql); }
  PgResult params(const char* sql, int n, const char* const* values) { return db_.params(sql, n, values); }

  void createSessionTable() {
    if (sessionTable_) return;
    // LIKE takes over the columns in their order, which the SELECT * of the merge relies on, but
    // no unique index, so a record twice in the reply still fits in. The rows vanish at commit,
    // leaving the table empty for the next store.
    exec("CREATE TEMP TABLE IF NOT EXISTS incoming (LIKE record) ON COMMIT DELETE ROWS");
    sessionTable_ = true;
  }

  // Binary COPY: the server parses no text, and the positions arrive as the device's floats.
  std::optional<PgSession::Failure> copyRecords(const char* copy, const std::string& key,
                                                const std::vector<CountRecord>& records) {
    const int64_t device = std::strtoll(key.c_str(), nullptr, 10);
    return db_.copy(copy, [&](CopyRows& rows, const std::function<void()>& flush) {
      for (const CountRecord& r : records) {
        // The count must equal the fields appended below. Binary COPY converts nothing, so their
        // order and widths have to match the columns of record, and of incoming, which copies
        // them.
        rows.row(18);
        rows.int8(device).int4(r.id).int2(r.type).int8(recordStamp(r));
        rows.int2(r.fullYear()).int2(r.month).int2(r.day).int2(r.hour).int2(r.minute).int2(r.second);
        // Going through signed char gives the same number whether plain char is signed or not on
        // the platform.
        rows.int2(static_cast<signed char>(r.validity)).int4(r.inCount).int4(r.outCount);
        rows.float8(r.latitude).float8(r.longitude).float8(r.speed);
        rows.int2(static_cast<signed char>(r.latitudeHemisphere)).int2(static_cast<signed char>(r.longitudeHemisphere));
        // Sends the buffer on once it passes 1 MiB, so memory does not grow with the download;
        // what is left after the last record is for copy() to send.
        if (rows.size() > (1 << 20)) flush();
      }
    });
  }

  // One connection carries all statements, which is what lets a transaction and the temporary
  // tables span several calls.
  PgSession db_;
  bool sessionTable_ = false;
};

}  // namespace

// Connects and migrates before returning, so a failure of either surfaces here as an exception and
// never as a null pointer.
std::unique_ptr<ArchiveStore> openPostgresArchive(const std::string& conninfo, int upTo) {
  return std::make_unique<PgStore>(conninfo, upTo);
}

}  // namespace tarvo
