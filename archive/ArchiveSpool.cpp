#include "archive/ArchiveSpool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "archive/ArchiveStore.h"
#include "files/AtomicFile.h"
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

struct Reader {
  const std::string& b;
  size_t at = 0;
  bool ok = true;
  uint32_t u32() {
    if (b.size() - at < 4) return ok = false, 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    at += 4;
    return v;
  }
  std::string text() {
    uint32_t n = u32();
    if (!ok || n > MOST_TEXT || b.size() - at < n) return ok = false, std::string();
    std::string s = b.substr(at, n);
    at += n;
    return s;
  }
};

// The entry in pieces of at most SPOOL_PIECE bytes, its checksum kept as they go: the spool file
// of a 174,762-record download is written without a copy of it in memory.
constexpr size_t SPOOL_PIECE = 64 * 1024;

bool emitSpoolEntry(const SpoolEntry& e, const std::function<bool(const char*, size_t)>& put) {
  std::string out(MAGIC, MAGIC_SIZE);
  putText(out, e.device.address);
  putText(out, e.device.firmware);
  putText(out, e.device.mac);
  putText(out, e.device.deviceId);
  out += static_cast<char>(e.identityPending ? 1 : 0);
  putU32(out, static_cast<uint32_t>(e.records.size()));
  uint64_t sum = FNV_START;
  auto flush = [&] {
    sum = fnv1a(out.data(), out.size(), sum);
    const bool ok = put(out.data(), out.size());
    out.clear();
    return ok;
  };
  for (const CountRecord& r : e.records) {
    Bytes b = r.encode();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
    if (out.size() >= SPOOL_PIECE && !flush()) return false;
  }
  if (!flush()) return false;
  for (int i = 0; i < 8; ++i) out += static_cast<char>(sum >> (8 * i));
  return put(out.data(), out.size());
}

}  // namespace

std::string encodeSpoolEntry(const SpoolEntry& e) {
  std::string bytes;
  bytes.reserve(MAGIC_SIZE + 64 + e.records.size() * CountRecord::SIZE);
  emitSpoolEntry(e, [&](const char* d, size_t n) {
    bytes.append(d, n);
    return true;
  });
  return bytes;
}

std::optional<SpoolEntry> decodeSpoolEntry(const std::string& bytes) {
  if (bytes.size() < MAGIC_SIZE + 8 || bytes.compare(0, MAGIC_SIZE, MAGIC) != 0) return std::nullopt;
  uint64_t sum = 0;
  for (int i = 0; i < 8; ++i)
    sum |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[bytes.size() - 8 + i])) << (8 * i);
  if (sum != fnv1a(bytes.data(), bytes.size() - 8)) return std::nullopt;
  const std::string body = bytes.substr(0, bytes.size() - 8);
  Reader r{body, MAGIC_SIZE};
  SpoolEntry e;
  e.device.address = r.text();
  e.device.firmware = r.text();
  e.device.mac = r.text();
  e.device.deviceId = r.text();
  if (!r.ok || body.size() - r.at < 1) return std::nullopt;
  e.identityPending = body[r.at++] != 0;
  uint32_t count = r.u32();
  if (!r.ok || count > MOST_RECORDS || body.size() - r.at != size_t{count} * CountRecord::SIZE) return std::nullopt;
  e.records.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
    e.records.push_back(CountRecord::decode(
        ByteView(reinterpret_cast<const uint8_t*>(body.data()) + r.at + size_t{i} * CountRecord::SIZE,
                 CountRecord::SIZE)));
  return e;
}

std::string spoolFolderFor(const std::string& archiveUrl) {
  ArchiveLocation where = parseArchiveUrl(archiveUrl);
  const bool file = where.kind == ArchiveLocation::Kind::Sqlite;
  std::filesystem::path parent = std::filesystem::path(file ? where.target : defaultArchivePath()).parent_path();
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
  return (parent.empty() ? std::filesystem::path(name) : parent / name).string();
}

std::optional<std::string> writeSpoolEntry(const std::string& folder, const SpoolEntry& entry, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Named so that the oldest sorts first, apart from other processes' entries.
  static std::atomic<unsigned> counter{0};
  const auto now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  char name[96];
  std::snprintf(name, sizeof name, "%020lld-%d-%u%s", static_cast<long long>(now), static_cast<int>(::getpid()),
                counter++, SUFFIX);
  const std::string path = folder + "/" + name;
  AtomicFile file(path);
  emitSpoolEntry(entry, [&](const char* d, size_t n) { return file.write(d, n); });
  if (!file.commit()) {
    error = file.errorText();
    return std::nullopt;
  }
  return path;
}

std::vector<std::string> pendingSpoolFiles(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > std::strlen(SUFFIX) &&
        name.compare(name.size() - std::strlen(SUFFIX), std::string::npos, SUFFIX) == 0 && name[0] != '.' &&
        it->is_regular_file(ec))
      out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void setSpoolFileAside(const std::string& path) {
  std::error_code ec;
  std::filesystem::rename(path, path + ".unreadable", ec);
}

}  // namespace tarvo
