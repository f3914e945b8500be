#pragma once
// One interface over the archive's back ends (an SQLite file, a PostgreSQL server).
// Every call may throw ArchiveError, whose text says what went wrong in words an
// operator can act on; a failed store leaves the archive as it was.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/ArchivedRecord.h"
#include "archive/ArchiveViews.h"

namespace tarvo {

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArchiveStore {
 public:
  virtual ~ArchiveStore() = default;
  // Stores the records of one download in one transaction under the device's identity (its
  // address when not identified), on `today` (yyyymmdd, for the address history; 0: the PC's date).
  virtual StoreResult store(const ArchiveDevice& device, const std::vector<CountRecord>& records, int today = 0) = 0;
  // The same with the records walked rather than held: a back end that needs one pass over them
  // stores them as they come, without all of them in memory; the default gathers them for store().
  // Whatever the walk throws ends the store with nothing stored.
  virtual StoreResult storeWalked(const ArchiveDevice& device, const RecordWalk& walk, int today = 0);
  virtual std::vector<DeviceEntry> devices() = 0;
  // Where the device was seen, in order of first day.
  virtual std::vector<AddressSeen> addresses(int64_t device) = 0;
  // Moves every record, conflict and address of `from` into `into` and removes `from`, in one
  // transaction. A record `into` holds already is not stored twice; one it holds with other
  // values becomes a conflict. Returns what moved as in store().
  virtual StoreResult merge(int64_t from, int64_t into) = 0;
  // The records kept because they differed from the archived ones with their key.
  virtual void conflicts(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) = 0;
  virtual int64_t conflictCount() = 0;
  // Days are yyyymmdd, both ends included; in day and hour order.
  virtual std::vector<HourTotal> hourTotals(int64_t device, int fromDay, int toDay) = 0;
  // The device's records of those days in time, id and type order.
  virtual void records(int64_t device, int fromDay, int toDay, const std::function<void(const CountRecord&)>& fn) = 0;
  virtual int64_t recordCount() = 0;
  virtual int schemaVersion() = 0;
  // Runs once the records are with the back end, before the commit (a fault can be put there).
  std::function<void()> beforeCommit;

  // What the window reads beside the hour totals. The defaults walk records(); the back ends
  // answer them in SQL.
  // Station statistics (types 19 and 35) of those days per day, hour and type.
  virtual std::vector<TypeHourTotal> stationTotals(int64_t device, int fromDay, int toDay);
  // The device's records whose time is impossible (possibleTime), in time, id and type order.
  virtual void impossibleRecords(int64_t device, const std::function<void(const CountRecord&)>& fn);
  // The newest day (yyyymmdd) with a record of a possible time; 0 when there is none.
  virtual int newestPossibleDay(int64_t device);
  // Called from another thread: a query running now ends soon with an ArchiveError.
  virtual void interrupt() {}
};

// Applies the migration steps above `upTo`'s current version, up to `upTo` (the latest when 0).
std::unique_ptr<ArchiveStore> openSqliteArchive(const std::string& path, int upTo = 0);
// `conninfo` is a libpq connection string or postgresql:// address; a password in it is refused.
std::unique_ptr<ArchiveStore> openPostgresArchive(const std::string& conninfo, int upTo = 0);

// Where ClientConfig.ini's [Archive] Url points: empty for the default file,
// "sqlite:PATH", or "postgresql://user@host:port/dbname" (also "postgres://").
struct ArchiveLocation {
  enum class Kind { Sqlite, Postgres };
  Kind kind = Kind::Sqlite;
  std::string target;  // the file path or the server address
};
// Throws ArchiveError for an address of another kind.
ArchiveLocation parseArchiveUrl(const std::string& url);
// $XDG_DATA_HOME/tarvo-client/records.sqlite ($HOME/.local/share when XDG_DATA_HOME is unset);
// %LOCALAPPDATA%/tarvo-client/records.sqlite on Windows.
std::string defaultArchivePath();
std::unique_ptr<ArchiveStore> openArchive(const std::string& url);
// The PC's date as yyyymmdd.
int todayOnThisPc();
// Older clients kept device texts decoded to UTF-8, a byte that was no GBK as the Latin-1
// character of its value: this gives the device's bytes back.
std::string legacyTextToDeviceBytes(const std::string& utf8);

}  // namespace tarvo
