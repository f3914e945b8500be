/*
 * Copies a count record into an SQLite statement's parameters, rebuilds one from a query's row,
 * and compares an archived row with a downloaded record. Columns are addressed by position alone,
 * so the SQL passed in must list them in the order used here. SQLite numbers parameters from 1 but
 * result columns from 0.
 */
#include "archive/SqliteRows.h"

namespace tarvo::sqlite {

// The record's columns from the second parameter on (the first is the device).
void bindRecord(sqlite3_stmt* s, const CountRecord& r) {
  sqlite3_bind_int(s, 2, r.id);
  sqlite3_bind_int(s, 3, r.type);
  sqlite3_bind_int64(s, 4, recordStamp(r));
  sqlite3_bind_int(s, 5, r.fullYear());
  sqlite3_bind_int(s, 6, r.month);
  sqlite3_bind_int(s, 7, r.day);
  sqlite3_bind_int(s, 8, r.hour);
  sqlite3_bind_int(s, 9, r.minute);
  sqlite3_bind_int(s, 10, r.second);
  // Plain char is signed on some platforms and unsigned on others; the cast stores the byte 0xFF
  // as -1 on both, and sameValues casts the same way.
  sqlite3_bind_int(s, 11, static_cast<signed char>(r.validity));
  sqlite3_bind_int(s, 12, r.inCount);
  sqlite3_bind_int(s, 13, r.outCount);
  sqlite3_bind_double(s, 14, r.latitude);
  sqlite3_bind_double(s, 15, r.longitude);
  sqlite3_bind_double(s, 16, r.speed);
  sqlite3_bind_int(s, 17, static_cast<signed char>(r.latitudeHemisphere));
  sqlite3_bind_int(s, 18, static_cast<signed char>(r.longitudeHemisphere));
}

// The columns of a record query (rec_id, type, year ... lng_hemisphere) as a record.
CountRecord readRecord(sqlite3_stmt* q) {
  auto i8 = [&](int c) { return static_cast<int8_t>(sqlite3_column_int(q, c)); };
  CountRecord r;
  r.id = sqlite3_column_int(q, 0);
  r.type = i8(1);
  // The row holds the full year, the record its offset from 2000: 2024 becomes 24.
  r.year = static_cast<int8_t>(sqlite3_column_int(q, 2) - 2000);
  r.month = i8(3);
  r.day = i8(4);
  r.hour = i8(5);
  r.minute = i8(6);
  r.second = i8(7);
  r.validity = static_cast<char>(i8(8));
  r.inCount = sqlite3_column_int(q, 9);
  r.outCount = sqlite3_column_int(q, 10);
  r.latitude = static_cast<float>(sqlite3_column_double(q, 11));
  r.longitude = static_cast<float>(sqlite3_column_double(q, 12));
  r.speed = static_cast<float>(sqlite3_column_double(q, 13));
  r.latitudeHemisphere = static_cast<char>(i8(14));
  r.longitudeHemisphere = static_cast<char>(i8(15));
  return r;
}

// The archived record's values (SELECT of ARCHIVED_VALUES) against the downloaded ones.
bool sameValues(sqlite3_stmt* q, const CountRecord& r) {
  // The floats were widened to double when they were bound, so widening them again allows an exact
  // comparison. Id, type and stamp are left out because the query already selected by them.
  return sqlite3_column_int(q, 0) == static_cast<signed char>(r.validity) && sqlite3_column_int(q, 1) == r.inCount &&
         sqlite3_column_int(q, 2) == r.outCount && sqlite3_column_double(q, 3) == static_cast<double>(r.latitude) &&
         sqlite3_column_double(q, 4) == static_cast<double>(r.longitude) &&
         sqlite3_column_double(q, 5) == static_cast<double>(r.speed) &&
         sqlite3_column_int(q, 6) == static_cast<signed char>(r.latitudeHemisphere) &&
         sqlite3_column_int(q, 7) == static_cast<signed char>(r.longitudeHemisphere);
}

std::string columnText(Statement& s, int c) {
  const unsigned char* t = sqlite3_column_text(s.get(), c);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Unlike columnText, this keeps zero bytes inside the value, since the length comes from SQLite
// and not from a terminator.
std::string columnBytes(Statement& s, int c) {
  const void* b = sqlite3_column_blob(s.get(), c);
  return b ? std::string(static_cast<const char*>(b), static_cast<size_t>(sqlite3_column_bytes(s.get(), c))) : "";
}

}  // namespace tarvo::sqlite
