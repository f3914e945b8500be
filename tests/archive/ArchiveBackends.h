#pragma once
// A fresh archive per test on either back end: an SQLite file in a temporary folder, or a
// database of its own on the PostgreSQL server the suite started (pg_cluster.sh).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <ostream>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "../records/TempDir.h"
#include "archive/ArchiveStore.h"

namespace archivetest {

enum class Backend { Sqlite, Postgres };
inline std::string backendName(Backend b) { return b == Backend::Sqlite ? "Sqlite" : "Postgres"; }
inline void PrintTo(Backend b, std::ostream* os) { *os << backendName(b); }

// The superuser's connection to the suite's server (trusted on the socket).
inline PGconn* adminConnection(const std::string& db = "postgres") {
  std::string info = std::string("host=") + TARVO_PG_DIR + " port=5432 user=postgres dbname=" + db;
  PGconn* c = PQconnectdb(info.c_str());
  if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(std::string("admin: ") + PQerrorMessage(c));
  return c;
}

inline void adminSql(const std::string& sql, const std::string& db = "postgres") {
  PGconn* c = adminConnection(db);
  PGresult* r = PQexec(c, sql.c_str());
  std::string err =
      PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!err.empty()) throw std::runtime_error(sql + ": " + err);
}

struct TestArchive {
  Backend backend;
  recordtest::TempDir dir;
  std::string db;  // Postgres: the database of this test

  explicit TestArchive(Backend b) : backend(b) {
    if (b == Backend::Postgres) {
      static std::atomic<int> n{0};
      db = "archive_" + std::to_string(::getpid()) + "_" + std::to_string(n++);
      ::setenv("PGPASSFILE", (std::string(TARVO_PG_DIR) + "/pgpass").c_str(), 1);
      adminSql("CREATE DATABASE " + db + " OWNER tarvo");
    }
  }
  ~TestArchive() {
    if (backend == Backend::Postgres) {
      try {
        adminSql("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
      } catch (...) {}
    }
  }
  std::string sqlitePath() const { return dir.file("records.sqlite"); }
  // The address as ClientConfig.ini's [Archive] Url would hold it.
  std::string url() const {
    if (backend == Backend::Sqlite) return "sqlite:" + sqlitePath();
    std::string socketDir;
    for (char c : std::string(TARVO_PG_DIR)) socketDir += c == '/' ? std::string("%2F") : std::string(1, c);
    return "postgresql://tarvo@" + socketDir + ":5432/" + db;
  }
  std::unique_ptr<tarvo::ArchiveStore> open(int upTo = 0) const {
    if (backend == Backend::Sqlite) return tarvo::openSqliteArchive(sqlitePath(), upTo);
    return tarvo::openPostgresArchive(tarvo::parseArchiveUrl(url()).target, upTo);
  }
  // SQL straight to the archive, past the store (an older client's rows, a broken schema).
  void raw(const std::string& sql) const {
    if (backend == Backend::Postgres) return adminSql(sql, db);
    sqlite3* h = nullptr;
    sqlite3_open(sqlitePath().c_str(), &h);
    char* msg = nullptr;
    int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg);
    std::string err = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(h);
    if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + err);
  }
};

}  // namespace archivetest
