// A record text file this client wrote, read back into the archive: in each language and with
// either Func value it holds what the archive of the same download holds (the types the file
// leaves out aside). Both back ends.
#include <gtest/gtest.h>

#include "ArchiveBackends.h"
#include "ArchiveRecords.h"
#include "app/Texts.h"
#include "archive/RecordImport.h"
#include "records/TextRecordWriter.h"

using namespace tarvo;
using namespace archivetest;

namespace {

const ArchiveDevice BUS_A{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"};

// Every type, station statistics with both halves used, odd positions and hemispheres.
std::vector<CountRecord> download() {
  std::vector<CountRecord> log = deviceLog(1, 400);
  for (CountRecord& r : log) {
    if (r.type == RECORD_STATION_STAT || r.type == RECORD_STATION_STAT_PAIRED) {
      r.inCount = static_cast<int32_t>(static_cast<uint32_t>(r.id % 300) << 16 | static_cast<uint32_t>(r.id % 170));
      r.outCount = static_cast<int32_t>(static_cast<uint32_t>(r.id % 90) << 16 | 65535u);
    }
    // Positions as a receiver gives them (minutes below 60): the file's degrees name each one.
    r.latitude = -2234.5678f + 0.05f * static_cast<float>(r.id);
    r.longitude = 11358.1234f - 0.11f * static_cast<float>(r.id);
    // Speeds the file's six decimals name exactly; see LinesThatAreNoRecordsAreCounted for the others.
    r.speed = 0.25f * static_cast<float>(r.id);
  }
  return log;
}

std::vector<CountRecord> archived(ArchiveStore& s) {
  std::vector<CountRecord> out;
  for (const DeviceEntry& d : s.devices()) s.records(d.key, 0, 99991231, [&](const CountRecord& r) { out.push_back(r); });
  return out;
}

class Import : public ::testing::TestWithParam<Backend> {};

}  // namespace

TEST_P(Import, TextFileEqualsTheArchiveOfTheSameDownload) {
  const std::vector<CountRecord> log = download();
  Bytes payload;
  for (const CountRecord& r : log) {
    Bytes b = r.encode();
    payload.insert(payload.end(), b.begin(), b.end());
  }
  std::vector<CountRecord> inFile;  // the text file leaves out the types it has no word for
  for (const CountRecord& r : log)
    if (RecordTypeTable::known(r.type)) inFile.push_back(r);
  for (int language : {0, 1, 2}) {
    for (int func : {0, 1}) {
      SCOPED_TRACE("language " + std::to_string(language) + ", Func " + std::to_string(func));
      setLanguageId(language);
      RecordWriteOptions options;
      options.func = func;
      std::string file;
      ASSERT_TRUE(formatTextRecords(payload, static_cast<int32_t>(log.size()), options, file));
      setLanguageId(language == 1 ? 2 : 1);  // read in another language than it was written in
      std::optional<ImportedRecords> read = readTextRecords(file);
      ASSERT_TRUE(read);
      EXPECT_EQ(read->language, language);
      EXPECT_EQ(read->skippedLines, 0u);
      TestArchive downloaded(GetParam()), imported(GetParam());
      downloaded.open()->store(BUS_A, inFile);
      auto store = imported.open();
      StoreResult got = store->store(BUS_A, read->records);
      EXPECT_EQ(got.added, inFile.size());
      std::vector<CountRecord> a = archived(*downloaded.open()), b = archived(*store);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(sameRecord(a[i], b[i])) << i << " id " << a[i].id << " type " << int(a[i].type) << " in " << a[i].inCount
                                            << "/" << b[i].inCount << " out " << a[i].outCount << "/" << b[i].outCount
                                            << " lat " << a[i].latitude << "/" << b[i].latitude << " lng " << a[i].longitude
                                            << "/" << b[i].longitude << " speed " << a[i].speed << "/" << b[i].speed
                                            << " hemi " << int(a[i].latitudeHemisphere) << "/" << int(b[i].latitudeHemisphere)
                                            << " " << int(a[i].longitudeHemisphere) << "/" << int(b[i].longitudeHemisphere)
                                            << " valid " << int(a[i].validity) << "/" << int(b[i].validity);
      // Imported into the archive that holds the download: nothing twice, nothing differs.
      StoreResult again = downloaded.open()->store(BUS_A, read->records);
      EXPECT_EQ(again.added, 0u);
      EXPECT_EQ(again.differing, 0u);
    }
  }
  setLanguageId(1);
}

TEST(ImportText, LinesThatAreNoRecordsAreCounted) {
  setLanguageId(2);
  std::string file = "RecordID|Type|Time|InNum|OutNum|Latitude|LatitudeI|Longitude|LongitudeI|Speed|Valid\r\n\r\n"
                     "00000001|CH1In|2013-05-07 06:01:00|00000004|00000000|113.500000|E|22.500000|N|12.500000|A\r\n"
                     "garbage line\r\n"
                     "00000002|NoSuchType|2013-05-07 06:01:00|1|0|113.500000|E|22.500000|N|12.500000|A\r\n"
                     "00000003|CH1In|2013-05-07 06:01|1|0|113.500000|E|22.500000|N|12.500000|A\r\n"
                     "00000004|CH1In|2013-05-07 06:01:00|x|0|113.500000|E|22.500000|N|12.500000|A\r\n";
  std::optional<ImportedRecords> read = readTextRecords(file);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->records.size(), 1u);
  EXPECT_EQ(read->records[0].id, 1);
  EXPECT_EQ(read->records[0].inCount, 4);
  EXPECT_FLOAT_EQ(read->records[0].longitude, 11330.0f);
  EXPECT_EQ(read->skippedLines, 4u);
  EXPECT_FALSE(readTextRecords("RecordID|Type\r\n\r\nnothing here\r\n"));
  EXPECT_FALSE(readTextRecords(""));
  setLanguageId(1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Import, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });
