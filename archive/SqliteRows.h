#pragma once
// How a count record is a row of the SQLite archive, and the statement every query goes through.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "archive/ArchiveStore.h"
#include "records/CountRecord.h"

namespace tarvo::sqlite {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql, const std::string& where) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
      throw ArchiveError(where + ": " + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return s_; }
  Statement& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& bind(int i, double v) {
    sqlite3_bind_double(s_, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // The device's own bytes; an empty one is an empty blob, never NULL.
  Statement& bindBytes(int i, const std::string& v) {
    if (v.empty())
      sqlite3_bind_zeroblob(s_, i, 0);
    else
      sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// The record's columns from the second parameter on (the first is the device).
void bindRecord(sqlite3_stmt* s, const CountRecord& r);
// The columns of a record query (rec_id, type, year ... lng_hemisphere) as a record.
CountRecord readRecord(sqlite3_stmt* q);
// The archived record's values (SELECT of ARCHIVED_VALUES) against the downloaded ones.
bool sameValues(sqlite3_stmt* q, const CountRecord& r);
// A text column; NULL is empty.
std::string columnText(Statement& s, int c);
// A column of the device's own bytes; NULL and an empty blob are both empty.
std::string columnBytes(Statement& s, int c);

}  // namespace tarvo::sqlite
