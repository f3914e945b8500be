// The record log.
#include <random>

#include "devsim/SimDevice.h"

namespace tarvo::sim {

namespace {

// Integer division drops a partial record, so a log of this length still fits in one reply
// payload.
constexpr size_t MAX_RECORDS = MAX_REPLY_PAYLOAD / CountRecord::SIZE;  // 174,762

// The date and time come from `minuteOfDay`, which may run past 1440: the day then moves on,
// staying within 7 to 26. Minute 363 gives day 7, 06:03:21, since 363 * 7 = 2541 and 2541 % 60 =
// 21.
CountRecord base(int32_t id, int type, int minuteOfDay) {
  CountRecord r;
  r.id = id;
  r.type = static_cast<int8_t>(type);
  r.year = 13;
  r.month = 5;
  r.day = static_cast<int8_t>(7 + minuteOfDay / 1440 % 20);
  r.hour = static_cast<int8_t>(minuteOfDay / 60 % 24);
  r.minute = static_cast<int8_t>(minuteOfDay % 60);
  r.second = static_cast<int8_t>(minuteOfDay * 7 % 60);
  r.validity = 'A';
  r.latitude = 2234.5678f;
  r.longitude = 11358.1234f;
  r.latitudeHemisphere = 'N';
  r.longitudeHemisphere = 'E';
  r.speed = 32.5f;
  return r;
}

// Packs two counts into one field, `high` in the upper 16 bits: pair(12, 3) is 12 * 65536 + 3 =
// 786435. `low` must lie within 0 to 65535, or it would spill into `high`.
int32_t pair(int high, int low) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | static_cast<uint32_t>(low));
}

// Every type once, then the cases a reader of the file must get right.
std::vector<CountRecord> mixedLog(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> people(0, 40);
  std::vector<CountRecord> log;
  int32_t id = 1;
  int minute = 6 * 60;
  for (int type = 0; type <= 37; ++type) {
    CountRecord r = base(id++, type, minute += 3);
    r.inCount = people(rng);
    r.outCount = people(rng);
    if (type == 19 || type == 35) {
      r.inCount = pair(people(rng), people(rng));
      r.outCount = pair(people(rng), people(rng));
    }
    log.push_back(r);
  }
  // Carries on with the same `id` and `minute`. The tweak runs after base(), so it can override
  // anything set there, even the id.
  auto add = [&](int type, auto&& tweak) {
    CountRecord r = base(id++, type, minute += 4);
    tweak(r);
    log.push_back(r);
  };
  add(-3, [](CountRecord&) {});  // negative type
  add(40, [](CountRecord&) {});  // beyond 37
  add(35, [](CountRecord& r) {
    r.inCount = pair(12, 3);
    r.outCount = pair(1, 5);
  });
  add(35, [](CountRecord& r) {
    r.inCount = pair(5, 3);
    r.outCount = pair(2, 1);
  });
  add(19, [](CountRecord& r) {
    r.inCount = pair(4, 6);
    r.outCount = pair(1, 9);
  });
  add(7, [](CountRecord& r) {
    r.inCount = 7;
    r.outCount = 9;
  });                          // sum below zero
  add(8, [](CountRecord& r) {  // south-west, negative degrees
    r.latitude = -959.5f;
    r.longitude = -120.25f;
    r.latitudeHemisphere = 'S';
    r.longitudeHemisphere = 'W';
    r.validity = 'V';
  });
  add(9, [](CountRecord& r) {  // no hemisphere letters, no fix
    r.latitudeHemisphere = 0;
    r.longitudeHemisphere = 0;
    r.latitude = 0;
    r.longitude = 0;
    r.validity = 0;
  });
  add(14, [](CountRecord& r) {
    r.latitude = 959.5f;
    r.longitude = 120.25f;
    r.validity = ' ';
  });
  // The counter has moved on all the same: -5 stands where 48 would, and the next record is 49.
  add(6, [](CountRecord& r) { r.id = -5; });  // negative record number
  add(28, [](CountRecord&) {});
  // 49 records exist by now, 38 types and 11 special cases, so this adds 11. Types 7 and 9 get
  // only people in, 8 and 10 only people out.
  while (log.size() < 60) {
    int type = 7 + static_cast<int>(rng() % 4);  // the counting types 7 to 10
    CountRecord r = base(id++, type, minute += 2);
    r.inCount = type % 2 ? people(rng) : 0;
    r.outCount = type % 2 ? 0 : people(rng);
    log.push_back(r);
  }
  return log;
}

// Cycles through the mixed log and renumbers from 1: the 61st record is the first one again with
// id 61, and the negative id is gone.
std::vector<CountRecord> maxLog(uint32_t seed) {
  std::vector<CountRecord> mixed = mixedLog(seed);
  std::vector<CountRecord> log;
  log.reserve(MAX_RECORDS);
  for (size_t i = 0; i < MAX_RECORDS; ++i) {
    CountRecord r = mixed[i % mixed.size()];
    r.id = static_cast<int32_t>(i + 1);
    log.push_back(r);
  }
  return log;
}

}  // namespace

// setLog() leaves `shortBy` alone, so without the reset here a log installed later would still be
// cut. Replies already in `held` keep the old records.
void RecordSim::eraseRecords() {
  log.clear();
  shortBy = 0;
  if (deviceCount) *deviceCount = 0;
}

void RecordSim::setLog(std::vector<CountRecord> records) {
  log = std::move(records);
  if (deviceCount) *deviceCount = static_cast<int32_t>(log.size());
}

// Stops at the first reply not yet due, so a later one never overtakes an earlier one, even if its
// own delay was shorter.
std::vector<Bytes> RecordSim::takeDue(int64_t uptimeMs) {
  std::vector<Bytes> due;
  while (!held.empty() && held.front().dueMs <= uptimeMs) {
    due.push_back(std::move(held.front().reply));
    held.erase(held.begin());
  }
  return due;
}

// With 60 records and `shortBy` 15 this sends 45 whole records and the first half of the 46th,
// while the device's count stays at 60. If `shortBy` reaches the log's length, only half of the
// first record goes out; an empty log gives an empty payload.
Bytes RecordSim::replyPayload() const {
  size_t whole = shortBy < log.size() ? log.size() - shortBy : 0;
  Bytes out;
  out.reserve((whole + 1) * CountRecord::SIZE);
  for (size_t i = 0; i < whole; ++i) {
    Bytes b = log[i].encode();
    out.insert(out.end(), b.begin(), b.end());
  }
  if (shortBy > 0 && whole < log.size()) {
    Bytes b = log[whole].encode();
    out.insert(out.end(), b.begin(), b.begin() + CountRecord::SIZE / 2);
  }
  return out;
}

std::vector<CountRecord> scenarioRecords(const std::string& scenario, uint32_t seed) {
  if (scenario == "default" || scenario == "short") return mixedLog(seed);
  if (scenario == "max") return maxLog(seed);
  return {};
}

bool configureRecords(SimDevice& d, const std::string& scenario) {
  if (scenario != "default" && scenario != "short" && scenario != "max" && scenario != "empty") return false;
  // Built before the lock is taken, so a large log does not hold up requests. The lock also means
  // no handler may call this: handle() already holds the same mutex.
  std::vector<CountRecord> records = scenarioRecords(scenario, d.options.seed);
  std::lock_guard<std::mutex> lock(d.mutex);
  // Must come before setLog(), which updates the count through this pointer.
  d.records.deviceCount = &d.recordCount;
  d.records.setLog(std::move(records));
  d.records.shortBy = scenario == "short" ? 15 : 0;
  return true;
}

void installRecordHandlers(SimDevice::HandlerTable& t) {
  t[CMD_RECORDS] = [](SimDevice& d, const PacketHeader&, ByteView, std::vector<Reply>& out) {
    if (d.records.lateReplyMs > 0) {
      // The payload is encoded now, so later changes to the log do not reach it. handle() sends it
      // with a later request, without the delay and drop settings below.
      d.records.held.push_back({d.reply(CMD_RECORDS, d.records.replyPayload()), d.uptimeMs() + d.records.lateReplyMs});
      return LinkAction{};
    }
    out.push_back({d.reply(CMD_RECORDS, d.records.replyPayload())});
    LinkAction a;
    a.silenceMs = d.records.replyDelayMs;
    if (d.records.dropMidReply)
      a.closeAfterBytes = static_cast<int>(HEADER_SIZE + (out.back().bytes.size() - HEADER_SIZE) / 2);
    return a;
  };
}

}  // namespace tarvo::sim
