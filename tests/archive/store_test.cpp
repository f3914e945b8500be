// The archive's store, the same cases against the SQLite file and the PostgreSQL server.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "../support/WaitUntil.h"
#include "ArchiveBackends.h"
#include "ArchiveRecords.h"
#include "app/Texts.h"
#include "archive/ArchiveFeed.h"
#include "archive/ArchiveTexts.h"
#include "archive/ArchiveReader.h"
#include "archive/Schema.h"
#include "link/DeviceText.h"

using namespace tarvo;
using namespace archivetest;

namespace {

const ArchiveDevice BUS_A{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"};
const ArchiveDevice BUS_B{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-99", "BUS-18"};
const ArchiveDevice UNKNOWN{"10.0.0.5", "V3.0.9", "", ""};

struct Download {
  ArchiveDevice device;
  int first, last;
  size_t added;
};

struct StoreCase {
  const char* name;
  std::vector<Download> downloads;
  int64_t total;
  size_t devices;
};

const StoreCase STORE_CASES[] = {
    {"FirstDownload", {{BUS_A, 1, 300, 300}}, 300, 1},
    {"SameAgain", {{BUS_A, 1, 300, 300}, {BUS_A, 1, 300, 0}}, 300, 1},
    {"Overlapping", {{BUS_A, 1, 200, 200}, {BUS_A, 151, 300, 100}}, 300, 1},
    {"TwoDevicesSameIds", {{BUS_A, 1, 120, 120}, {BUS_B, 1, 120, 120}, {BUS_B, 1, 120, 0}}, 240, 2},
    {"NoNetworkParameters", {{UNKNOWN, 1, 50, 50}, {UNKNOWN, 1, 50, 0}}, 50, 1},
    {"EmptyReply", {{BUS_A, 1, 0, 0}}, 0, 1},
};

// Boardings per (day, hour) as the chart must show them, from the records themselves.
std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> expectedHours(const std::vector<CountRecord>& records) {
  std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> m;
  for (const CountRecord& r : records) {
    if (!boardingType(r.type)) continue;
    auto& h = m[{r.fullYear() * 10000 + r.month * 100 + r.day, r.hour}];
    h.first += r.inCount;
    h.second += r.outCount;
  }
  return m;
}

std::vector<CountRecord> readBack(ArchiveStore& s, const DeviceEntry& d) {
  std::vector<CountRecord> out;
  s.records(d.key, 0, 99991231, [&](const CountRecord& r) { out.push_back(r); });
  return out;
}

const DeviceEntry& entryOf(const std::vector<DeviceEntry>& all, const ArchiveDevice& d) {
  for (const DeviceEntry& e : all)
    if (e.device == d) return e;
  throw std::runtime_error("device not archived: " + d.address + " " + d.mac);
}

class Store : public ::testing::TestWithParam<Backend> {
 protected:
  TestArchive archive{GetParam()};
};

}  // namespace

TEST_P(Store, TableOfDownloads) {
  for (const StoreCase& c : STORE_CASES) {
    SCOPED_TRACE(c.name);
    TestArchive fresh(GetParam());
    auto store = fresh.open();
    std::map<std::string, std::vector<CountRecord>> kept;  // by MAC: what the archive must hold
    for (const Download& d : c.downloads) {
      std::vector<CountRecord> log = deviceLog(d.first, d.last);
      EXPECT_EQ(store->store(d.device, log).added, d.added);
      auto& k = kept[d.device.mac];
      for (const CountRecord& r : log) {
        bool known = false;
        for (const CountRecord& x : k) known = known || (x.id == r.id && x.type == r.type);
        if (!known) k.push_back(r);
      }
    }
    EXPECT_EQ(store->recordCount(), c.total);
    std::vector<DeviceEntry> devices = store->devices();
    ASSERT_EQ(devices.size(), c.devices);
    for (const Download& d : c.downloads) {
      const DeviceEntry& e = entryOf(devices, d.device);
      std::vector<CountRecord> back = readBack(*store, e);
      std::vector<CountRecord>& want = kept[d.device.mac];
      std::sort(want.begin(), want.end(), [](const CountRecord& a, const CountRecord& b) {
        return std::make_tuple(recordStamp(a), a.id, a.type) < std::make_tuple(recordStamp(b), b.id, b.type);
      });
      ASSERT_EQ(back.size(), want.size());
      for (size_t i = 0; i < back.size(); ++i) EXPECT_TRUE(sameRecord(back[i], want[i])) << "record " << i;
      std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;
      for (const HourTotal& h : store->hourTotals(e.key, 0, 99991231)) hours[{h.day, h.hour}] = {h.getOn, h.getOff};
      EXPECT_EQ(hours, expectedHours(want));
    }
  }
}

// A reply that holds some records twice, into a fresh archive and into one that knows a part.
TEST_P(Store, RecordTwiceInOneReplyIsStoredOnce) {
  for (int known : {0, 30}) {
    SCOPED_TRACE(known);
    TestArchive fresh(GetParam());
    auto store = fresh.open();
    if (known) store->store(BUS_A, deviceLog(1, known));
    std::vector<CountRecord> reply = deviceLog(1, 100), twice = deviceLog(40, 60);
    reply.insert(reply.end(), twice.begin(), twice.end());
    EXPECT_EQ(store->store(BUS_A, reply).added, 100u - known);
    EXPECT_EQ(store->recordCount(), 100);
    std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;
    for (const HourTotal& h : store->hourTotals(store->devices().at(0).key, 0, 99991231))
      hours[{h.day, h.hour}] = {h.getOn, h.getOff};
    EXPECT_EQ(hours, expectedHours(deviceLog(1, 100)));
  }
}

TEST_P(Store, FirmwareFollowsTheDeviceAndAnEmptyOneKeepsTheLast) {
  auto store = archive.open();
  ArchiveDevice upgraded = BUS_A;
  upgraded.firmware = "V3.1.0";
  ArchiveDevice silent = BUS_A;
  silent.firmware = "";
  store->store(BUS_A, deviceLog(1, 10));
  store->store(upgraded, deviceLog(1, 20));
  store->store(silent, deviceLog(1, 30));
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device, upgraded);
  EXPECT_EQ(store->recordCount(), 30);
}

// Records walked rather than held are stored as a held list is, conflicts and all; a walk that
// fails part way stores nothing of it.
TEST_P(Store, WalkedRecordsStoredAsHeldOnesAndAFailedWalkStoresNothing) {
  auto held = archive.open();
  TestArchive other{GetParam()};
  auto walked = other.open();
  std::vector<CountRecord> first = deviceLog(1, 300), again = deviceLog(201, 400);
  again[0].inCount += 5;  // known by its key with another count: a conflict
  auto walkOf = [](const std::vector<CountRecord>& log) {
    return [&log](const RecordFn& fn) {
      for (const CountRecord& r : log) fn(r);
    };
  };
  for (const std::vector<CountRecord>* log : {&first, &again}) {
    const StoreResult a = held->store(BUS_A, *log), b = walked->storeWalked(BUS_A, walkOf(*log));
    EXPECT_EQ(b.added, a.added);
    EXPECT_EQ(b.differing, a.differing);
  }
  EXPECT_EQ(walked->recordCount(), 400);
  EXPECT_EQ(walked->conflictCount(), 1);
  const DeviceEntry d = walked->devices().at(0);
  std::vector<HourTotal> want = held->hourTotals(held->devices().at(0).key, 20130101, 20131231),
                         got = walked->hourTotals(d.key, 20130101, 20131231);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].getOn, want[i].getOn) << i;

  size_t handed = 0;
  EXPECT_THROW(walked->storeWalked(BUS_B,
                                   [&](const RecordFn& fn) {
                                     for (const CountRecord& r : deviceLog(1, 100)) {
                                       if (++handed == 50) throw ArchiveError("the file went away");
                                       fn(r);
                                     }
                                   }),
               ArchiveError);
  EXPECT_EQ(handed, 50u);
  EXPECT_EQ(walked->recordCount(), 400);
  EXPECT_EQ(walked->devices().size(), 1u);
}

TEST_P(Store, DayRangeLimitsRecordsAndTotals) {
  auto store = archive.open();
  std::vector<CountRecord> log = deviceLog(1, 400);  // 2013-05-07 to 2013-05-11
  store->store(BUS_A, log);
  const DeviceEntry d = store->devices().at(0);
  std::vector<CountRecord> want;
  for (const CountRecord& r : log)
    if (r.day == 8 || r.day == 9) want.push_back(r);
  std::vector<CountRecord> got;
  store->records(d.key, 20130508, 20130509, [&](const CountRecord& r) { got.push_back(r); });
  EXPECT_EQ(got.size(), want.size());
  std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;
  for (const HourTotal& h : store->hourTotals(d.key, 20130508, 20130509)) hours[{h.day, h.hour}] = {h.getOn, h.getOff};
  EXPECT_EQ(hours, expectedHours(want));
}

// A fault between sending the records and the commit: nothing of that download stays, and the
// next download stores everything. On the server the connection itself is cut.
TEST_P(Store, ConnectionLostBeforeCommitRollsBack) {
  auto store = archive.open();
  store->store(BUS_A, deviceLog(1, 100));
  store->beforeCommit = [&] {
    if (GetParam() == Backend::Postgres)
      adminSql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + archive.db +
               "' AND usename = 'tarvo'");
    else
      throw ArchiveError("the disk went away");
  };
  try {
    store->store(BUS_A, deviceLog(50, 250));
    FAIL() << "the store did not fail";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
  store->beforeCommit = nullptr;
  EXPECT_EQ(archive.open()->recordCount(), 100);
  EXPECT_EQ(store->store(BUS_A, deviceLog(50, 250)).added, 150u);  // the same store object, reconnected
  auto again = archive.open();
  EXPECT_EQ(again->recordCount(), 250);
  std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;
  for (const HourTotal& h : again->hourTotals(again->devices().at(0).key, 0, 99991231))
    hours[{h.day, h.hour}] = {h.getOn, h.getOff};
  EXPECT_EQ(hours, expectedHours(deviceLog(1, 250)));
}

// An archive that cannot be written: a clear reason, and what it held is still there.
TEST_P(Store, ReadOnlyArchiveRefusesAndKeepsItsRecords) {
  archive.open()->store(BUS_A, deviceLog(1, 80));
  if (GetParam() == Backend::Sqlite)
    ::chmod(archive.sqlitePath().c_str(), 0444);
  else
    adminSql("ALTER DATABASE " + archive.db + " SET default_transaction_read_only = on");
  try {
    auto store = archive.open();
    store->store(BUS_A, deviceLog(1, 200));
    FAIL() << "a read-only archive took records";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
  auto reader = archive.open();
  EXPECT_EQ(reader->recordCount(), 80);
  EXPECT_EQ(readBack(*reader, reader->devices().at(0)).size(), 80u);
}

TEST_P(Store, SchemaNewerThanTheClientIsRefusedUntouched) {
  archive.open()->store(BUS_A, deviceLog(1, 10));
  archive.raw("UPDATE schema_version SET version = 99");
  try {
    archive.open();
    FAIL() << "a newer schema was opened";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("schema version 99"), std::string::npos) << e.what();
  }
  archive.raw("UPDATE schema_version SET version = " + std::to_string(latestSchemaVersion()));
  EXPECT_EQ(archive.open()->recordCount(), 10);
}

// An archive an older client made (schema 1, with its records) is brought up to date: the
// chart's totals include the old records, and downloading them again adds nothing.
TEST_P(Store, FirstSchemaVersionIsMigrated) {
  {
    auto v1 = archive.open(1);
    EXPECT_EQ(v1->schemaVersion(), 1);
  }
  archive.raw(
      "INSERT INTO device(address, mac, device_id, firmware) VALUES('192.168.1.254', '00-1a-2b-3c-4d-5e', "
      "'BUS-17', 'V3.0.10')");
  archive.raw(
      "INSERT INTO record VALUES((SELECT id FROM device), 1, 7, 20130507061503, 2013, 5, 7, 6, 15, 3, 65, 4, 0,"
      " 2234.5, 11358.25, 30.5, 78, 69)");
  archive.raw(
      "INSERT INTO record VALUES((SELECT id FROM device), 2, 8, 20130507064500, 2013, 5, 7, 6, 45, 0, 65, 0, 3,"
      " 2234.5, 11358.25, 30.5, 78, 69)");
  auto store = archive.open();
  EXPECT_EQ(store->schemaVersion(), latestSchemaVersion());
  const DeviceEntry d = store->devices().at(0);
  EXPECT_EQ(d.device, BUS_A);
  std::vector<HourTotal> hours = store->hourTotals(d.key, 20130507, 20130507);
  ASSERT_EQ(hours.size(), 1u);
  EXPECT_EQ(hours[0].hour, 6);
  EXPECT_EQ(hours[0].getOn, 4);
  EXPECT_EQ(hours[0].getOff, 3);
  std::vector<CountRecord> old = readBack(*store, d);
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(store->store(BUS_A, old).added, 0u);
  EXPECT_EQ(store->hourTotals(d.key, 20130507, 20130507).at(0).getOn, 4);
}

TEST_P(Store, FeedReportsAFailureAndStoresTheNextDownload) {
  std::vector<std::string> failures;
  std::atomic<bool> cut{true};
  {
    ArchiveFeed feed(
        [&]() -> std::unique_ptr<ArchiveStore> {
          auto s = archive.open();
          if (cut) s->beforeCommit = [] { throw ArchiveError("cut"); };
          return s;
        },
        [&](const std::string& why) { failures.push_back(why); });
    std::vector<CountRecord> log = deviceLog(1, 64);
    Bytes payload;
    for (const CountRecord& r : log) {
      Bytes b = r.encode();
      payload.insert(payload.end(), b.begin(), b.end());
    }
    feed.submit(BUS_A, payload, 64);
    feed.waitIdle();
    ASSERT_EQ(failures, std::vector<std::string>{"cut"});
    cut = false;
    feed.submit(BUS_A, payload, 70);  // more announced than sent: the whole records are kept
    feed.submit(BUS_A, payload, 64);
  }  // the feed stores what was queued before it ends
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(archive.open()->recordCount(), 64);
}

// A device is its MAC and Device ID: buses at the factory address stay apart, one bus at
// several addresses stays one, and a device that did not tell them is its address.
TEST_P(Store, IdentityDecidesTheDevice) {
  ArchiveDevice busAElsewhere = BUS_A;
  busAElsewhere.address = "10.0.0.7";
  ArchiveDevice unknownAtFactory{"192.168.1.254", "V3.0.10", "", ""};
  struct Entry {
    ArchiveDevice device;  // as listed: the latest address
    int64_t records;
    std::vector<std::string> addresses;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<ArchiveDevice, int>> downloads;  // device, a count offset that tells its logs apart
    std::vector<Entry> entries;
  } cases[] = {
      {"TwoBusesOneAddress",
       {{BUS_A, 0}, {BUS_B, 3}},
       {{BUS_A, 100, {"192.168.1.254"}}, {BUS_B, 100, {"192.168.1.254"}}}},
      {"OneBusTwoAddresses", {{BUS_A, 0}, {busAElsewhere, 0}}, {{busAElsewhere, 100, {"10.0.0.7", "192.168.1.254"}}}},
      {"NotIdentifiedIsItsAddress",
       {{unknownAtFactory, 0}, {BUS_A, 0}},
       {{unknownAtFactory, 100, {"192.168.1.254"}}, {BUS_A, 100, {"192.168.1.254"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestArchive fresh(GetParam());
    auto store = fresh.open();
    int day = 20130601;
    for (const auto& [device, offset] : c.downloads) {
      std::vector<CountRecord> log = deviceLog(1, 100);
      for (CountRecord& r : log) r.inCount += offset;
      StoreResult got = store->store(device, log, day++);
      EXPECT_EQ(got.added, device == busAElsewhere ? 0u : 100u);  // the same bus's records again
      EXPECT_EQ(got.differing, 0u);
    }
    std::vector<DeviceEntry> devices = store->devices();
    ASSERT_EQ(devices.size(), c.entries.size());
    for (const Entry& want : c.entries) {
      const DeviceEntry& e = entryOf(devices, want.device);
      EXPECT_EQ(static_cast<int64_t>(readBack(*store, e).size()), want.records);
      std::vector<std::string> seen;
      for (const AddressSeen& a : store->addresses(e.key)) seen.push_back(a.address);
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(seen, want.addresses);
    }
    EXPECT_EQ(store->conflictCount(), 0);
  }
}

TEST_P(Store, AddressHistoryKeepsTheDays) {
  auto store = archive.open();
  ArchiveDevice moved = BUS_A;
  moved.address = "10.0.0.7";
  store->store(BUS_A, deviceLog(1, 10), 20130601);
  store->store(moved, deviceLog(11, 20), 20130605);
  store->store(BUS_A, deviceLog(21, 30), 20130609);
  const DeviceEntry d = store->devices().at(0);
  EXPECT_EQ(d.device.address, "192.168.1.254");
  EXPECT_EQ(store->addresses(d.key),
            (std::vector<AddressSeen>{{"192.168.1.254", 20130601, 20130609}, {"10.0.0.7", 20130605, 20130605}}));
}

// The same key with other values: the archived record stays, the new one is kept as a conflict,
// once however often it comes.
TEST_P(Store, ConflictingRecordIsKept) {
  auto store = archive.open();
  std::vector<CountRecord> log = deviceLog(1, 200);
  ASSERT_EQ(store->store(BUS_A, log).added, 200u);
  std::vector<CountRecord> again = deviceLog(1, 210);
  std::vector<CountRecord> changed;
  for (int i = 0; i < 12; ++i) {
    CountRecord& r = again[static_cast<size_t>(i * 15)];
    if (i % 3 == 0)
      r.inCount += 1;
    else if (i % 3 == 1)
      r.latitude += 0.5f;
    else
      r.validity = r.validity == 'A' ? 'V' : 'A';
    changed.push_back(r);
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    StoreResult got = store->store(BUS_A, again);
    EXPECT_EQ(got.added, round == 0 ? 10u : 0u);
    EXPECT_EQ(got.differing, 12u);
    EXPECT_EQ(store->conflictCount(), 12);
  }
  const DeviceEntry d = store->devices().at(0);
  std::vector<CountRecord> kept;
  store->conflicts(d.key, 0, 99991231, [&](const CountRecord& r) { kept.push_back(r); });
  ASSERT_EQ(kept.size(), changed.size());
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(sameRecord(kept[i], changed[i])) << i;
  std::vector<CountRecord> back = readBack(*store, d);
  ASSERT_EQ(back.size(), 210u);
  for (size_t i = 0; i < 200; ++i) EXPECT_TRUE(sameRecord(back[i], log[i])) << i;  // the archived values stay
  std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;
  for (const HourTotal& h : store->hourTotals(d.key, 0, 99991231)) hours[{h.day, h.hour}] = {h.getOn, h.getOff};
  EXPECT_EQ(hours, expectedHours(deviceLog(1, 210)));
  setLanguageId(2);
  EXPECT_EQ(recordsDifferText(12), "12 records differ from what the archive holds; see Conflicts");
  setLanguageId(1);
}

// An entry of records from before the device was identified, merged into the device: nothing
// twice, what differs kept as conflicts, boardings summed afresh, the address kept.
TEST_P(Store, UnidentifiedEntryMergedIntoItsDevice) {
  auto store = archive.open();
  const ArchiveDevice before{"192.168.1.254", "V3.0.10", "", ""};
  store->store(before, deviceLog(1, 60), 20130601);
  std::vector<CountRecord> later = deviceLog(31, 100);
  for (int id = 40; id <= 45; ++id) later[static_cast<size_t>(id - 31)].outCount += 2;
  ArchiveDevice moved = BUS_A;
  moved.address = "10.0.0.7";
  store->store(moved, later, 20130603);
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 2u);
  const DeviceEntry from = entryOf(devices, before), into = entryOf(devices, moved);
  StoreResult moves = store->merge(from.key, into.key);
  EXPECT_EQ(moves.added, 30u);
  EXPECT_EQ(moves.differing, 6u);
  devices = store->devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device, moved);
  EXPECT_EQ(store->recordCount(), 100);
  EXPECT_EQ(store->conflictCount(), 6);
  std::vector<CountRecord> want = deviceLog(1, 30);
  want.insert(want.end(), later.begin(), later.end());
  std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;
  for (const HourTotal& h : store->hourTotals(into.key, 0, 99991231)) hours[{h.day, h.hour}] = {h.getOn, h.getOff};
  EXPECT_EQ(hours, expectedHours(want));
  EXPECT_EQ(store->addresses(into.key),
            (std::vector<AddressSeen>{{"192.168.1.254", 20130601, 20130601}, {"10.0.0.7", 20130603, 20130603}}));
  EXPECT_THROW(store->merge(from.key, into.key), ArchiveError);  // gone
  EXPECT_THROW(store->merge(into.key, into.key), ArchiveError);
  EXPECT_EQ(store->recordCount(), 100);
}

// Firmware and Device ID are kept as the device's bytes, whatever they are, and shown decoded.
TEST_P(Store, DeviceTextsKeptAsBytes) {
  auto store = archive.open();
  const ArchiveDevice gbk{"192.168.1.254", "V2.1-\xB2\xE2\xCA\xD4\xFF", "00-1a-2b-3c-4d-5e", "\xB3\xB5-7\xFF"};
  store->store(gbk, deviceLog(1, 5));
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device, gbk);
  store->store(gbk, deviceLog(1, 5));
  EXPECT_EQ(store->devices().size(), 1u);  // the same bytes find the same device
  setLanguageId(2);
  EXPECT_EQ(deviceLabel(devices[0].device),
            "192.168.1.254  V2.1-\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBF\xBD  00-1a-2b-3c-4d-5e  \xE8\xBD\xA6-7\xEF\xBF\xBD");
  EXPECT_EQ(deviceLabel({"10.0.0.5", "V3", "", ""}), "10.0.0.5 (not identified)  V3");
  setLanguageId(1);
}

// An archive of the previous schema, rows as that client wrote them: one bus seen at two
// addresses (overlapping logs, one record differing), a device never identified, texts decoded
// the old way. Opened, it holds one entry per bus, nothing twice, the device's bytes back.
TEST_P(Store, PreviousSchemaMigratesToIdentities) {
  { archive.open(3); }
  const std::string firmwareBytes = "V2.1-\xB2\xE2\xCA\xD4\xFF", idBytes = "BUS-17";
  const std::string oldFirmware = deviceToUtf8(firmwareBytes);  // what the old client stored
  auto device = [&](const std::string& address, const std::string& mac, const std::string& firmware) {
    archive.raw("INSERT INTO device(address, mac, device_id, firmware) VALUES('" + address + "', '" + mac + "', '" +
                (mac.empty() ? "" : idBytes) + "', '" + firmware + "')");
  };
  device("192.168.1.254", "00-1a-2b-3c-4d-5e", oldFirmware);
  device("10.0.0.7", "00-1a-2b-3c-4d-5e", oldFirmware);
  device("192.168.1.254", "", "V3.0.9");
  auto records = [&](const std::string& address, const std::string& mac, int first, int last, int bump) {
    for (const CountRecord& r : deviceLog(first, last)) {
      char row[400];
      std::snprintf(row, sizeof row,
                    "INSERT INTO record VALUES((SELECT id FROM device WHERE address = '%s' AND mac = '%s'), %d, %d,"
                    " %lld, %d, %d, %d, %d, %d, %d, %d, %d, %d, %.17g, %.17g, %.17g, %d, %d)",
                    address.c_str(), mac.c_str(), r.id, r.type, static_cast<long long>(recordStamp(r)), r.fullYear(),
                    r.month, r.day, r.hour, r.minute, r.second, r.validity, r.inCount + (r.id == 50 ? bump : 0),
                    r.outCount, static_cast<double>(r.latitude), static_cast<double>(r.longitude),
                    static_cast<double>(r.speed), r.latitudeHemisphere, r.longitudeHemisphere);
      archive.raw(row);
    }
  };
  records("192.168.1.254", "00-1a-2b-3c-4d-5e", 1, 60, 0);
  records("10.0.0.7", "00-1a-2b-3c-4d-5e", 41, 120, 5);
  records("192.168.1.254", "", 1, 30, 0);
  archive.raw(
      "INSERT INTO hour_total SELECT device, stamp / 1000000, hour, SUM(in_count), SUM(out_count) FROM record"
      " WHERE type IN (7, 8, 9, 10, 20, 21, 24, 25) GROUP BY device, stamp / 1000000, hour");

  auto store = archive.open();
  EXPECT_EQ(store->schemaVersion(), latestSchemaVersion());
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 2u);
  const ArchiveDevice bus{"192.168.1.254", firmwareBytes, "00-1a-2b-3c-4d-5e", idBytes};
  const ArchiveDevice unknown{"192.168.1.254", "V3.0.9", "", ""};
  const DeviceEntry b = entryOf(devices, bus), u = entryOf(devices, unknown);
  EXPECT_EQ(readBack(*store, b).size(), 120u);
  EXPECT_EQ(readBack(*store, u).size(), 30u);
  EXPECT_EQ(store->conflictCount(), 1);
  std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> hours;
  for (const HourTotal& h : store->hourTotals(b.key, 0, 99991231)) hours[{h.day, h.hour}] = {h.getOn, h.getOff};
  EXPECT_EQ(hours, expectedHours(deviceLog(1, 120)));
  std::vector<std::string> seen;
  for (const AddressSeen& a : store->addresses(b.key)) seen.push_back(a.address);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"10.0.0.7", "192.168.1.254"}));
  // Downloaded again with its identity: nothing new, the same entry.
  EXPECT_EQ(store->store(bus, deviceLog(1, 120)).added, 0u);
  EXPECT_EQ(store->devices().size(), 2u);
  EXPECT_EQ(store->merge(u.key, b.key).added, 0u);
  EXPECT_EQ(store->devices().size(), 1u);
}

// The window's reader runs jobs in order; a newer job of a lane replaces the one still waiting.
TEST_P(Store, ReaderRunsTheNewestJobOfALane) {
  auto store = archive.open();
  store->store(BUS_A, deviceLog(1, 50));
  std::mutex m;
  std::condition_variable cv;
  bool release = false, started = false;
  std::vector<std::string> ran;
  {
    ArchiveReader reader(std::move(store));
    reader.post([&](ArchiveStore&) {
      std::unique_lock<std::mutex> lock(m);
      started = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
      ran.push_back("first");
    });
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return started; });
    }
    for (const char* name : {"range 1", "range 2", "range 3"})
      reader.post(
          [&, name](ArchiveStore& s) {
            std::lock_guard<std::mutex> lock(m);
            ran.push_back(std::string(name) + ": " + std::to_string(s.recordCount()));
          },
          0);
    reader.post([&](ArchiveStore&) {
      std::lock_guard<std::mutex> lock(m);
      ran.push_back("export");
    });
    reader.post([&](ArchiveStore&) {
      std::lock_guard<std::mutex> lock(m);
      ran.push_back("done");
      cv.notify_all();
    });
    {
      std::lock_guard<std::mutex> lock(m);
      release = true;
      cv.notify_all();
    }
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return !ran.empty() && ran.back() == "done"; });
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "range 3: 50", "export", "done"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, Store, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

// The server keeps every record tied to a known device, whoever writes to it.
TEST(PostgresArchive, RecordsStayWithAKnownDevice) {
  TestArchive archive(Backend::Postgres);
  archive.open()->store(BUS_A, deviceLog(1, 20));
  EXPECT_THROW(archive.raw("INSERT INTO record SELECT device + 1, rec_id, type, stamp, year, month, day, hour, minute,"
                           " second, validity, in_count, out_count, latitude, longitude, speed, lat_hemisphere,"
                           " lng_hemisphere FROM record LIMIT 1"),
               std::runtime_error);
  EXPECT_THROW(archive.raw("DELETE FROM device"), std::runtime_error);
  EXPECT_THROW(archive.raw("UPDATE device SET id = id + 1"), std::runtime_error);
  // Every other table that refers to the devices emptied with them: the records still hold on.
  EXPECT_THROW(archive.raw("TRUNCATE device, hour_total, device_address, record_conflict"), std::runtime_error);
  auto store = archive.open();
  EXPECT_EQ(store->recordCount(), 20);
  EXPECT_EQ(store->devices().size(), 1u);
}

// SQLite only: a file that is not a database is reported and left exactly as it was.
TEST(SqliteArchive, CorruptFileIsReportedAndLeftAlone) {
  recordtest::TempDir dir;
  std::string path = dir.file("records.sqlite");
  const std::string junk = "this is no database, just bytes a failing disk left here\n";
  recordtest::writeAll(path, junk);
  try {
    openSqliteArchive(path);
    FAIL() << "a corrupt file was opened";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(recordtest::readAll(path), junk);
}

// Closing the window ends the reader's query at once instead of waiting for it.
TEST(SqliteArchive, ReaderInterruptsItsQueryWhenItEnds) {
  recordtest::TempDir dir;
  auto store = openSqliteArchive(dir.file("records.sqlite"));
  store->store(BUS_A, deviceLog(1, 5000));
  std::atomic<int> rows{0};
  std::atomic<bool> started{false};
  std::string failure;
  {
    ArchiveReader reader(std::move(store));
    reader.post([&](ArchiveStore& s) {
      try {
        s.records(1, 0, 99991231, [&](const CountRecord&) {
          started = true;
          ++rows;
          std::this_thread::sleep_for(
              std::chrono::milliseconds(2));  // a slow reader of 5,000 rows: 10 s, the case itself
        });
      } catch (const ArchiveError& e) {
        failure = e.what();
      }
    });
    tarvo::testing::waitUntil([&] { return started.load(); });
  }
  EXPECT_NE(failure.find("interrupt"), std::string::npos) << failure;
  EXPECT_LT(rows.load(), 5000);
}

// A large download leaves none of the pages it went through cached in the file's connection.
TEST(SqliteArchive, StoreLeavesNoPageCacheBehind) {
  recordtest::TempDir dir;
  auto store = openSqliteArchive(dir.file("records.sqlite"));
  const sqlite3_int64 opened = sqlite3_memory_used();
  ASSERT_EQ(store->store(BUS_A, deviceLog(1, 20000)).added, 20000u);
  EXPECT_LT(sqlite3_memory_used() - opened, 256 * 1024);
  EXPECT_EQ(store->recordCount(), 20000);  // read again from the file
}

TEST(SqliteArchive, CreatedWithItsFolderOnFirstUse) {
  recordtest::TempDir dir;
  std::string path = dir.file("deeper/tarvo-client/records.sqlite");
  auto store = openSqliteArchive(path);
  EXPECT_EQ(store->schemaVersion(), latestSchemaVersion());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(ArchiveUrl, Forms) {
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  struct Case {
    const char* url;
    ArchiveLocation::Kind kind;
    const char* target;
  } cases[] = {
      {"", ArchiveLocation::Kind::Sqlite, "/data/home/tarvo-client/records.sqlite"},
      {"sqlite:/var/lib/depot/a.sqlite", ArchiveLocation::Kind::Sqlite, "/var/lib/depot/a.sqlite"},
      {"postgresql://depot@127.0.0.1:5432/records", ArchiveLocation::Kind::Postgres,
       "postgresql://depot@127.0.0.1:5432/records"},
      {"postgres://depot@localhost/records", ArchiveLocation::Kind::Postgres, "postgres://depot@localhost/records"},
  };
  for (const Case& c : cases) {
    ArchiveLocation l = parseArchiveUrl(c.url);
    EXPECT_EQ(l.kind, c.kind) << c.url;
    EXPECT_EQ(l.target, c.target) << c.url;
  }
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/driver", 1);
  EXPECT_EQ(defaultArchivePath(), "/home/driver/.local/share/tarvo-client/records.sqlite");
  for (const char* bad : {"sqlite:", "mysql://x@y/z", "/plain/path.sqlite"})
    EXPECT_THROW(parseArchiveUrl(bad), ArchiveError) << bad;
}

TEST(ArchiveUrl, PasswordInTheAddressIsRefused) {
  try {
    openPostgresArchive("postgresql://tarvo:secret@127.0.0.1:1/records");
    FAIL();
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("PGPASSFILE"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
  }
}
