/*
 * Wraps one libpq connection: it opens and configures the session, runs statements, streams query
 * results and feeds COPY, turning libpq's status codes into ArchiveError. prepare() runs after
 * every successful connect or reconnect, because the settings it makes belong to the server
 * session. Calls that fetch results in a loop read until libpq returns null, since the connection
 * takes no new command before that.
 */
#include "archive/PgSession.h"

#include <cstdlib>

#include "archive/ArchiveStore.h"

namespace tarvo {

namespace {

std::string trimmed(const char* msg) {
  // libpq ends its messages with a newline, which would break up the sentences built from them.
  // Null becomes an empty string.
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

const LibPq& pq() { return loadLibPq(); }

long long PgResult::integer(int row, int col) const { return std::strtoll(at(row, col), nullptr, 10); }

std::string byteaText(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\\x";
  // Unsigned, so that a byte such as 0xff gives the indexes 15 and 15 and not a negative one. The
  // bytes 41 ff become \x41ff.
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string fromByteaText(const char* text) {
  std::string t = text ? text : "";
  // Text without the hex prefix is returned as it stands.
  if (t.rfind("\\x", 0) != 0) return t;
  // Setting bit 0x20 makes a letter lower case, so 'A' and 'a' both give 10.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 2; i + 1 < t.size(); i += 2) out += static_cast<char>(nibble(t[i]) << 4 | nibble(t[i + 1]));
  return out;
}

PgSession::PgSession(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* opts = pq().PQconninfoParse(conninfo.c_str(), &err);
  if (!opts) {
    // Copied before the next line frees libpq's buffer.
    std::string why = trimmed(err);
    pq().PQfreemem(err);
    throw ArchiveError("the archive server address is not valid: " + why);
  }
  bool password = false;
  for (PQconninfoOption* o = opts; o->keyword; ++o) {
    if (std::string(o->keyword) == "password" && o->val && *o->val) password = true;
    if (std::string(o->keyword) == "host" && o->val) host_ = o->val;
    if (std::string(o->keyword) == "dbname" && o->val) dbname_ = o->val;
  }
  // The options are freed before the password check throws; the loop has copied what is needed
  // later.
  pq().PQconninfoFree(opts);
  if (password)
    throw ArchiveError("the archive server address holds a password; it belongs in PGPASSFILE or ~/.pgpass");
  where_ =
      "the archive server " + (host_.empty() ? std::string("(local)") : host_) + (dbname_.empty() ? "" : "/" + dbname_);
  conn_ = pq().PQconnectdb(conninfo.c_str());
  if (pq().PQstatus(conn_) != CONNECTION_OK) {
    // The message lives in the connection, so it is taken before PQfinish(), which a failed
    // connection needs as well.
    std::string why = lastError();
    pq().PQfinish(conn_);
    throw ArchiveError(where_ + " cannot be reached: " + why);
  }
  try {
    prepare();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the connection is closed here.
    pq().PQfinish(conn_);
    throw;
  }
}

PgSession::~PgSession() { pq().PQfinish(conn_); }

std::string PgSession::lastError() const { return trimmed(pq().PQerrorMessage(conn_)); }

// Does not return. It prefers the server's short primary message, then the result's full text,
// then the connection's.
void PgSession::fail(PGresult* r) {
  const char* primary = r ? pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string why = trimmed(primary ? primary : r ? pq().PQresultErrorMessage(r) : pq().PQerrorMessage(conn_));
  if (why.empty()) why = lastError();
  throw ArchiveError(where_ + ": " + why);
}

void PgSession::exec(const char* sql) {
  // PQexec takes several statements in one string, as prepare() uses it, stops at the first that
  // fails and returns the last result.
  PgResult r(pq().PQexec(conn_, sql));
  ExecStatusType st = pq().PQresultStatus(r.get());
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get());
}

PgResult PgSession::params(const char* sql, int n, const char* const* values) {
  // Values go as text with their types left to the server, and results come back as text. Unlike
  // exec(), this takes a single statement.
  PgResult r(pq().PQexecParams(conn_, sql, n, nullptr, values, nullptr, nullptr, 0));
  ExecStatusType st = pq().PQresultStatus(r.get());
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get());
  return r;
}

void PgSession::rollback() {
  // A lost connection needs no ROLLBACK, as the server drops its transaction. A failing ROLLBACK
  // is not reported, so the error that led here stays the one the caller sees.
  if (pq().PQstatus(conn_) == CONNECTION_OK) pq().PQclear(pq().PQexec(conn_, "ROLLBACK"));
}

// A client that died (killed, its PC off) must not keep its session's locks: without a check
// the server notices only when it next talks to the client, and a session waiting for a lock
// waits, holding the rows it wrote, until that lock is granted. The server looks at the
// connection every second (a server of 14 or later knows the setting), probes a silent network
// peer after a minute, drops a transaction of ours left idle for minutes, and names the
// sessions so a person can tell them apart.
void PgSession::prepare() {
  // Selecting from pg_settings finds no row on a server without the setting, where a plain SET
  // would be an error and fail the whole string.
  exec(
      "SET client_min_messages = warning;"
      " SELECT set_config('application_name', 'tarvo-client', false) WHERE current_setting('application_name') = '';"
      " SET idle_in_transaction_session_timeout = '5min';"
      " SET tcp_keepalives_idle = 60; SET tcp_keepalives_interval = 10; SET tcp_keepalives_count = 3;"
      " SELECT set_config(name, '1000', false) FROM pg_settings WHERE name = 'client_connection_check_interval'");
}

// True means a new session: an open transaction or anything else tied to the old one is gone.
// PQstatus reports what libpq has already noticed and does not probe the server.
bool PgSession::reconnectIfLost() {
  if (pq().PQstatus(conn_) == CONNECTION_OK) return false;
  pq().PQreset(conn_);
  if (pq().PQstatus(conn_) != CONNECTION_OK) throw ArchiveError(where_ + " cannot be reached: " + lastError());
  prepare();
  return true;
}

// One row at a time: a month of records is not held in memory twice.
void PgSession::streamRows(const char* sql, int n, const char* const* values,
                           const std::function<void(const PgResult&)>& row) {
  if (!pq().PQsendQueryParams(conn_, sql, n, nullptr, values, nullptr, nullptr, 0))
    throw ArchiveError(where_ + ": " + lastError());
  // Has effect only directly after sending, before the first PQgetResult().
  pq().PQsetSingleRowMode(conn_);
  std::string failure;
  while (PGresult* raw = pq().PQgetResult(conn_)) {
    PgResult r(raw);
    ExecStatusType st = pq().PQresultStatus(raw);
    if (st == PGRES_SINGLE_TUPLE) {
      // Rows already handed over stay with the caller if the query fails later; the exception
      // comes after the loop.
      if (failure.empty()) row(r);
    } else if (st != PGRES_TUPLES_OK && failure.empty()) {
      failure = trimmed(pq().PQresultErrorMessage(raw));
    }
  }
  if (!failure.empty()) throw ArchiveError(where_ + ": " + failure);
}

// Errors in starting or sending throw; a refusal by the server at the end is returned with its
// SQLSTATE, so the caller can tell the cases apart.
std::optional<PgSession::Failure> PgSession::copy(
    const char* sql, const std::function<void(CopyRows&, const std::function<void()>&)>& fill) {
  {
    PgResult start(pq().PQexec(conn_, sql));
    if (pq().PQresultStatus(start.get()) != PGRES_COPY_IN) fail(start.get());
  }
  CopyRows rows;
  auto flush = [&] {
    if (pq().PQputCopyData(conn_, rows.data(), static_cast<int>(rows.size())) != 1)
      throw ArchiveError(where_ + ": " + lastError());
    // The header is written by the constructor alone, so it goes out once, with the first chunk.
    rows.clear();
  };
  fill(rows, flush);
  // The trailer follows whatever rows fill() left unflushed.
  rows.end();
  flush();
  // A null message ends the COPY normally; a text here would make the server fail it.
  if (pq().PQputCopyEnd(conn_, nullptr) != 1) throw ArchiveError(where_ + ": " + lastError());
  std::optional<Failure> failure;
  while (PGresult* raw = pq().PQgetResult(conn_)) {
    PgResult r(raw);
    if (pq().PQresultStatus(raw) != PGRES_COMMAND_OK && !failure) {
      const char* state = pq().PQresultErrorField(raw, PG_DIAG_SQLSTATE);
      const char* primary = pq().PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY);
      failure = Failure{state ? state : "", trimmed(primary ? primary : pq().PQresultErrorMessage(raw))};
    }
  }
  if (failure && failure->message.empty()) failure->message = lastError();
  return failure;
}

}  // namespace tarvo
