#include "archive/ArchiveStore.h"

#include <cstdlib>

namespace tarvo {

namespace {
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Each answer is built as a new string: gcc 12 at -O3 cannot tell an assigned C string from the
// buffer it replaces and warns of an overlap (-Wrestrict) that cannot happen.
std::string dataHome() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share";
  return ".";
}
}  // namespace

std::string defaultArchivePath() { return dataHome() + "/tarvo-client/records.sqlite"; }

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

}  // namespace tarvo
