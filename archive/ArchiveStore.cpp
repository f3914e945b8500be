#include "archive/ArchiveStore.h"

#include <cstdlib>
#include <ctime>

#include "link/DeviceText.h"

namespace tarvo {

namespace {
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

std::string defaultArchivePath() {
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.local/share";
  else base = ".";
  return base + "/tarvo-client/records.sqlite";
}

ArchiveLocation parseArchiveUrl(const std::string& url) {
  if (url.empty()) return {ArchiveLocation::Kind::Sqlite, defaultArchivePath()};
  if (startsWith(url, "sqlite:")) {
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
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > utf8.size()) n = 1;
    std::string one = utf8.substr(i, n);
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
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace tarvo
