#include "archive/ArchiveSpool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "archive/ArchiveStore.h"
#include "files/AtomicFile.h"
#include "files/ReadFile.h"
#include "platform/Files.h"
#include "link/Bytes.h"

namespace tarvo {

namespace {

constexpr char MAGIC[] = "TARVO-SPOOL 1\n";
constexpr size_t MAGIC_SIZE = sizeof MAGIC - 1;
constexpr size_t MOST_TEXT = 1024;         // firmware and Device ID are far shorter on the wire
constexpr uint32_t MOST_RECORDS = 174762;  // the largest reply 17
constexpr const char* SUFFIX = ".spool";

constexpr uint64_t FNV_START = 14695981039346656037ull;

uint64_t fnv1a(const char* data, size_t size, uint64_t h = FNV_START) {
  for (size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(data[i]);
    h *= 1099511628211ull;
  }
  return h;
}

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void putText(std::string& out, const std::string& s) {
  putU32(out, static_cast<uint32_t>(s.size()));
  out += s;
}

// The entry in pieces of at most SPOOL_PIECE bytes, its checksum kept as they go: the spool file
// of a 174,762-record download is written without a copy of it in memory.
constexpr size_t SPOOL_PIECE = 64 * 1024;

bool emitSpoolEntry(const SpoolEntry& e, size_t count, const std::function<CountRecord(size_t)>& record,
                    const std::function<bool(const char*, size_t)>& put) {
  std::string out(MAGIC, MAGIC_SIZE);
  putText(out, e.device.address);
  putText(out, e.device.firmware);
  putText(out, e.device.mac);
  putText(out, e.device.deviceId);
  out += static_cast<char>(e.identityPending ? 1 : 0);
  putU32(out, static_cast<uint32_t>(count));
  uint64_t sum = FNV_START;
  auto flush = [&] {
    sum = fnv1a(out.data(), out.size(), sum);
    const bool ok = put(out.data(), out.size());
    out.clear();
    return ok;
  };
  for (size_t i = 0; i < count; ++i) {
    Bytes b = record(i).encode();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
    if (out.size() >= SPOOL_PIECE && !flush()) return false;
  }
  if (!flush()) return false;
  for (int i = 0; i < 8; ++i) out += static_cast<char>(sum >> (8 * i));
  return put(out.data(), out.size());
}

// Takes an entry's bytes from its source in order, the checksum kept over all but its last 8.
struct Reader {
  std::function<bool(char*, size_t)> pull;  // exactly that many bytes, or false
  size_t bodyLeft;                          // bytes before the checksum not taken yet
  uint64_t sum = FNV_START;
  bool ok = true;
  bool take(char* dst, size_t n) {
    if (!ok || bodyLeft < n || !pull(dst, n)) return ok = false;
    sum = fnv1a(dst, n, sum);
    bodyLeft -= n;
    return true;
  }
  uint32_t u32() {
    unsigned char b[4];
    if (!take(reinterpret_cast<char*>(b), 4)) return 0;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  }
  std::string text() {
    uint32_t n = u32();
    if (!ok || n > MOST_TEXT) return ok = false, std::string();
    std::string s(n, '\0');
    take(s.data(), n);
    return s;
  }
};

// An entry of `size` bytes from `pull`; its records are decoded piece by piece, never held twice.
// With `each` they are handed to it one at a time instead, and the entry comes back without them.
std::optional<SpoolEntry> readSpoolEntry(size_t size, const std::function<bool(char*, size_t)>& pull,
                                         const RecordFn& each = nullptr) {
  if (size < MAGIC_SIZE + 8) return std::nullopt;
  Reader r{pull, size - 8};
  char magic[MAGIC_SIZE];
  if (!r.take(magic, MAGIC_SIZE) || std::memcmp(magic, MAGIC, MAGIC_SIZE) != 0) return std::nullopt;
  SpoolEntry e;
  e.device.address = r.text();
  e.device.firmware = r.text();
  e.device.mac = r.text();
  e.device.deviceId = r.text();
  char pending = 0;
  r.take(&pending, 1);
  e.identityPending = pending != 0;
  const uint32_t count = r.u32();
  if (!r.ok || count > MOST_RECORDS || r.bodyLeft != size_t{count} * CountRecord::SIZE) return std::nullopt;
  if (!each) e.records.reserve(count);
  std::string piece;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min<uint32_t>(count - done, SPOOL_PIECE / CountRecord::SIZE);
    piece.resize(size_t{n} * CountRecord::SIZE);
    if (!r.take(piece.data(), piece.size())) return std::nullopt;
    for (uint32_t i = 0; i < n; ++i) {
      const CountRecord rec = CountRecord::decode(
          ByteView(reinterpret_cast<const uint8_t*>(piece.data()) + size_t{i} * CountRecord::SIZE, CountRecord::SIZE));
      if (each)
        each(rec);
      else
        e.records.push_back(rec);
    }
    done += n;
  }
  unsigned char tail[8];
  if (!pull(reinterpret_cast<char*>(tail), 8)) return std::nullopt;
  uint64_t sum = 0;
  for (int i = 0; i < 8; ++i) sum |= static_cast<uint64_t>(tail[i]) << (8 * i);
  if (sum != r.sum) return std::nullopt;
  return e;
}

}  // namespace

std::string encodeSpoolEntry(const SpoolEntry& e) {
  std::string bytes;
  bytes.reserve(MAGIC_SIZE + 64 + e.records.size() * CountRecord::SIZE);
  emitSpoolEntry(
      e, e.records.size(), [&](size_t i) { return e.records[i]; },
      [&](const char* d, size_t n) {
        bytes.append(d, n);
        return true;
      });
  return bytes;
}

std::optional<SpoolEntry> decodeSpoolEntry(const std::string& bytes) {
  size_t at = 0;
  return readSpoolEntry(bytes.size(), [&](char* dst, size_t n) {
    if (bytes.size() - at < n) return false;
    std::memcpy(dst, bytes.data() + at, n);
    at += n;
    return true;
  });
}

std::optional<SpoolEntry> readSpoolFile(const std::string& path) { return readSpoolFile(path, nullptr); }

std::optional<SpoolEntry> readSpoolFile(const std::string& path, const RecordFn& each) {
  // Through the platform room: a folder named in any script opens on every system.
  platform::FileState state;
  int err = 0;
  platform::File f = platform::openForReading(path, state, err);
  if (f == platform::NO_FILE) return std::nullopt;
  // Closed however the reading ends: what `each` throws (a store that failed) goes through here.
  struct Closer {
    platform::File f;
    ~Closer() { platform::closeFile(f); }
  } closer{f};
  const int64_t size = state.regular ? platform::sizeOf(f) : -1;
  int64_t at = 0;
  std::optional<SpoolEntry> entry;
  if (size >= 0)
    entry = readSpoolEntry(
        static_cast<size_t>(size),
        [&](char* dst, size_t n) {
          size_t got = 0;
          if (platform::readAt(f, at, dst, n, got) != 0 || got != n) return false;
          at += static_cast<int64_t>(n);
          return true;
        },
        each);
  return entry;
}

std::string spoolFolderFor(const std::string& archiveUrl) {
  ArchiveLocation where = parseArchiveUrl(archiveUrl);
  const bool file = where.kind == ArchiveLocation::Kind::Sqlite;
  std::string name = "spool";
  if (!file) {
    // One folder per server and database: a download waits for the archive it was meant for, never
    // another one this user points the client at later (or runs beside it).
    uint64_t h = 14695981039346656037ull;  // FNV-1a of the connection target
    for (unsigned char c : where.target) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    name += "-";
    name += hex;
  }
  return besideFile(file ? where.target : defaultArchivePath(), name);
}

namespace {
std::optional<std::string> writeSpoolFile(const std::string& folder, const SpoolEntry& entry, size_t count,
                                          const std::function<CountRecord(size_t)>& record, std::string& error) {
  platform::makeFolders(folder);
  // Named so that the oldest sorts first, apart from other processes' entries.
  static std::atomic<unsigned> counter{0};
  const auto now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  char name[96];
  std::snprintf(name, sizeof name, "%020lld-%d-%u%s", static_cast<long long>(now),
                static_cast<int>(platform::processId()), counter++, SUFFIX);
  const std::string path = folder + "/" + name;
  AtomicFile file(path);
  emitSpoolEntry(entry, count, record, [&](const char* d, size_t n) { return file.write(d, n); });
  if (!file.commit()) {
    error = file.errorText();
    return std::nullopt;
  }
  return path;
}
}  // namespace

std::optional<std::string> writeSpoolEntry(const std::string& folder, const SpoolEntry& entry, std::string& error) {
  return writeSpoolFile(
      folder, entry, entry.records.size(), [&](size_t i) { return entry.records[i]; }, error);
}

std::optional<std::string> writeSpoolEntry(const std::string& folder, const SpoolEntry& entry, ByteView payload,
                                           size_t count, std::string& error) {
  return writeSpoolFile(
      folder, entry, count, [&](size_t i) { return recordAt(payload, i); }, error);
}

std::vector<std::string> pendingSpoolFiles(const std::string& folder) {
  std::vector<std::string> out;
  // Listed by UTF-8 name: a folder named in any script on every system.
  platform::Folder d(folder);
  std::string name;
  platform::FileState st;
  while (d.next(name)) {
    if (name.size() > std::strlen(SUFFIX) &&
        name.compare(name.size() - std::strlen(SUFFIX), std::string::npos, SUFFIX) == 0 && name[0] != '.' &&
        platform::fileState(inFolder(folder, name), st) == 0 && st.regular)
      out.push_back(inFolder(folder, name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void setSpoolFileAside(const std::string& path) { platform::replaceFile(path, path + ".unreadable"); }

}  // namespace tarvo
