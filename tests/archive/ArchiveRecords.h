#pragma once
// Records as a device would log them, for the archive tests.
#include <vector>

#include "records/CountRecord.h"

namespace archivetest {

// Ids first..last; types walk through every code 0..40 (unknown ones included), a record every
// 17 minutes from 2013-05-07 00:00, counts from the id so each test can sum them.
inline std::vector<tarvo::CountRecord> deviceLog(int first, int last) {
  std::vector<tarvo::CountRecord> v;
  for (int id = first; id <= last; ++id) {
    tarvo::CountRecord r;
    r.id = id;
    r.type = static_cast<int8_t>(id % 41);
    int minute = id * 17;
    r.year = 13;
    r.month = 5;
    r.day = static_cast<int8_t>(7 + minute / 1440);
    r.hour = static_cast<int8_t>(minute / 60 % 24);
    r.minute = static_cast<int8_t>(minute % 60);
    r.second = static_cast<int8_t>(id % 60);
    r.validity = id % 3 ? 'A' : 'V';
    r.inCount = id % 7;
    r.outCount = id % 5;
    r.latitude = 2234.5678f + static_cast<float>(id);
    r.longitude = -11358.1234f;
    r.speed = 0.25f * static_cast<float>(id);
    r.latitudeHemisphere = 'N';
    r.longitudeHemisphere = id % 2 ? 'E' : 0;
    v.push_back(r);
  }
  return v;
}

inline bool sameRecord(const tarvo::CountRecord& a, const tarvo::CountRecord& b) { return a.encode() == b.encode(); }

}  // namespace archivetest
