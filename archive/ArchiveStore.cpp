/*
 * Supplies what the archive needs whatever its back end: default answers worked out by walking
 * records(), the choice of back end from an address, and helpers for the default path, the PC's
 * date and old device texts. An address goes through parseArchiveUrl(), which yields a kind and a
 * target, and openArchive() hands that target to the matching opener. The defaults hold no state
 * between calls; each one reduces the records its callback receives.
 */
#include "archive/ArchiveStore.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <tuple>

#include "link/DeviceText.h"
#include "platform/Places.h"

namespace tarvo {

namespace {
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Each answer is built as a new string: gcc 12 at -O3 cannot tell an assigned C string from the
// buffer it replaces and warns of an overlap (-Wrestrict) that cannot happen.
std::string dataHome() {
  if (std::optional<std::string> own = platform::systemUserFolder(platform::UserPlace::Data)) return *own;
  // A variable that is set but empty counts as unset, so the path never starts at the root by
  // accident.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share";
  return ".";
}
}  // namespace

StoreResult ArchiveStore::storeWalked(const ArchiveDevice& device, const RecordWalk& walk, int today) {
  std::vector<CountRecord> records;
  // An exception from the walk leaves here before store() is called, so nothing has reached the
  // archive yet.
  walk([&](const CountRecord& r) { records.push_back(r); });
  return store(device, records, today);
}

std::vector<TypeHourTotal> ArchiveStore::stationTotals(int64_t device, int fromDay, int toDay) {
  std::map<std::tuple<int, int, int>, TypeHourTotal> sums;
  records(device, fromDay, toDay, [&](const CountRecord& r) {
    if (r.type != RECORD_STATION_STAT && r.type != RECORD_STATION_STAT_PAIRED) return;
    // Dropping the last six digits, the time of day, leaves the date: 20130507143000 / 1000000 =
    // 20130507.
    const int day = static_cast<int>(recordStamp(r) / 1000000);
    // The first record of a key creates a zeroed total. The key's order is also the order of the
    // result: day, then hour, then type.
    TypeHourTotal& t = sums[{day, r.hour, r.type}];
    t.day = day, t.hour = r.hour, t.type = r.type;
    t.in += r.inCount;
    t.out += r.outCount;
    t.inHalves += highHalf(r.inCount) + lowHalf(r.inCount);
    t.outHalves += highHalf(r.outCount) + lowHalf(r.outCount);
  });
  std::vector<TypeHourTotal> out;
  out.reserve(sums.size());
  for (const auto& [at, t] : sums) out.push_back(t);
  return out;
}

void ArchiveStore::impossibleRecords(int64_t device, const std::function<void(const CountRecord&)>& fn) {
  records(device, 0, 99991231, [&](const CountRecord& r) {
    if (!possibleTime(r)) fn(r);
  });
}

int ArchiveStore::newestPossibleDay(int64_t device) {
  int newest = 0;
  records(device, 0, 99991231, [&](const CountRecord& r) {
    if (possibleTime(r)) newest = std::max(newest, static_cast<int>(recordStamp(r) / 1000000));
  });
  return newest;
}

std::string defaultArchivePath() { return dataHome() + "/tarvo-client/records.sqlite"; }

ArchiveLocation parseArchiveUrl(const std::string& url) {
  if (url.empty()) return {ArchiveLocation::Kind::Sqlite, defaultArchivePath()};
  if (startsWith(url, "sqlite:")) {
    // "sqlite:" is seven characters long, so "sqlite:/data/a.db" gives "/data/a.db".
    std::string path = url.substr(7);
    if (path.empty()) throw ArchiveError("the archive address \"sqlite:\" names no file");
    return {ArchiveLocation::Kind::Sqlite, path};
  }
  if (startsWith(url, "postgresql://") || startsWith(url, "postgres://")) return {ArchiveLocation::Kind::Postgres, url};
  throw ArchiveError("the archive address \"" + url + "\" is neither sqlite:PATH nor postgresql://");
}

std::unique_ptr<ArchiveStore> openArchive(const std::string& url) {
  ArchiveLocation where = parseArchiveUrl(url);
  if (where.kind == ArchiveLocation::Kind::Postgres) return openPostgresArchive(where.target);
  return openSqliteArchive(where.target);
}

std::string legacyTextToDeviceBytes(const std::string& utf8) {
  if (std::optional<std::string> whole = utf8ToDevice(utf8)) return *whole;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the length of the sequence: 0xC3 >> 5 is 6, so two bytes;
    // 0xE4 >> 4 is 14, so three. A stray continuation byte is taken alone.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is taken as one byte, which keeps the read of
    // utf8[i + 1] below inside the string.
    if (i + n > utf8.size()) n = 1;
    std::string one = utf8.substr(i, n);
    // Lead bytes up to 0xC3 encode characters below U+0100, so the two bytes fold back into one:
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9. This comes before the GBK attempt because GBK has
    // two-byte codes of its own for some of these characters.
    if (n == 2 && c <= 0xC3) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
    } else if (std::optional<std::string> gbk = utf8ToDevice(one)) {
      out += *gbk;
    } else {
      out += one;
    }
    i += n;
  }
  return out;
}

int todayOnThisPc() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0: 113, 4 and 7 give 20130507.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace tarvo
