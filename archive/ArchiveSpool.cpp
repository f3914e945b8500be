#include "archive/ArchiveSpool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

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

uint64_t fnv1a(const char* data, size_t size) {
  uint64_t h = 14695981039346656037ull;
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

}  // namespace

std::string encodeSpoolEntry(const SpoolEntry& e) {
  std::string out(MAGIC, MAGIC_SIZE);
  putText(out, e.device.address);
  putText(out, e.device.firmware);
  putText(out, e.device.mac);
  putText(out, e.device.deviceId);
  out += static_cast<char>(e.identityPending ? 1 : 0);
  putU32(out, static_cast<uint32_t>(e.records.size()));
  out.reserve(out.size() + e.records.size() * CountRecord::SIZE + 8);
  for (const CountRecord& r : e.records) {
    Bytes b = r.encode();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  uint64_t sum = fnv1a(out.data(), out.size());
  for (int i = 0; i < 8; ++i) out += static_cast<char>(sum >> (8 * i));
  return out;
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

std::optional<std::string> writeSpoolEntry(const std::string& folder, const SpoolEntry& entry, std::string& error) {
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
  const std::string bytes = encodeSpoolEntry(entry);
  AtomicFile file(path);
  file.write(bytes);
  if (!file.commit()) {
    error = file.errorText();
    return std::nullopt;
  }
  return path;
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
