#pragma once
// A connection to the archive server as the PostgreSQL store talks through it: results freed
// however the caller leaves, every failure an ArchiveError naming the server, a session that
// lets go of its locks when the client dies, reached again when the server went away.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "archive/LibPq.h"
#include "archive/PgCopyRows.h"

namespace tarvo {

// Loaded by the first store made: every call of a session comes after that.
const LibPq& pq();

class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { pq().PQclear(r_); }
  PgResult(PgResult&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  PGresult* get() const { return r_; }
  int rows() const { return pq().PQntuples(r_); }
  const char* at(int row, int col) const { return pq().PQgetvalue(r_, row, col); }
  long long integer(int row, int col) const;

 private:
  PGresult* r_;
};

// bytea in and out as text: "\\x" and two hex digits a byte.
std::string byteaText(const std::string& bytes);
std::string fromByteaText(const char* text);

class PgSession {
 public:
  // Connects to `conninfo` (a libpq connection string or postgresql:// address); a password in
  // it is refused, it belongs in PGPASSFILE or ~/.pgpass.
  explicit PgSession(const std::string& conninfo);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // "the archive server host/dbname", the start of every failure's text.
  const std::string& where() const { return where_; }
  [[noreturn]] void fail(PGresult* r);
  void exec(const char* sql);
  PgResult params(const char* sql, int n, const char* const* values);
  // Rolls back a transaction a failure left open, when the server is still there to hear it.
  void rollback();
  // A server that went away (or restarted) is reached again. True when it was: the session's
  // temporary tables are gone with the old one.
  bool reconnectIfLost();
  // Sends the query and hands each row of its result over as it arrives.
  void streamRows(const char* sql, int n, const char* const* values, const std::function<void(const PgResult&)>& row);

  struct Failure {
    std::string state;  // SQLSTATE
    std::string message;
  };
  // Binary COPY: `fill` appends rows to the buffer, and calls the flush it is given whenever the
  // buffer should go out. The COPY's failure, when the server refused it.
  std::optional<Failure> copy(const char* sql,
                              const std::function<void(CopyRows&, const std::function<void()>&)>& fill);

 private:
  void prepare();
  std::string lastError() const;

  std::string host_, dbname_, where_;
  PGconn* conn_ = nullptr;
};

}  // namespace tarvo
