// A record text file or workbook this client wrote, read back into the archive: in each language
// and with either Func value it holds what the archive of the same download holds (the types the
// text file leaves out aside). Both back ends.
#include <gtest/gtest.h>

#include "ArchiveBackends.h"
#include "ArchiveRecords.h"
#include "app/Texts.h"
#include "archive/RecordImport.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"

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
  for (const DeviceEntry& d : s.devices())
    s.records(d.key, 0, 99991231, [&](const CountRecord& r) { out.push_back(r); });
  return out;
}

Bytes payloadOf(const std::vector<CountRecord>& log) {
  Bytes payload;
  for (const CountRecord& r : log) {
    Bytes b = r.encode();
    payload.insert(payload.end(), b.begin(), b.end());
  }
  return payload;
}

// The records read back, stored, equal the download stored; stored again into the archive of
// the download (through the import of the file at `path` under the bus's MAC), nothing is
// added twice and nothing differs.
void expectSameArchive(Backend backend, const std::vector<CountRecord>& download, const ImportedRecords& read,
                       const std::string& path) {
  TestArchive downloaded(backend), imported(backend);
  downloaded.open()->store(BUS_A, download);
  auto store = imported.open();
  StoreResult got = store->store(BUS_A, read.records);
  EXPECT_EQ(got.added, download.size());
  std::vector<CountRecord> a = archived(*downloaded.open()), b = archived(*store);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(sameRecord(a[i], b[i])) << i << " id " << a[i].id << " type " << int(a[i].type) << " in "
                                        << a[i].inCount << "/" << b[i].inCount << " out " << a[i].outCount << "/"
                                        << b[i].outCount << " lat " << a[i].latitude << "/" << b[i].latitude << " lng "
                                        << a[i].longitude << "/" << b[i].longitude << " speed " << a[i].speed << "/"
                                        << b[i].speed << " hemi " << int(a[i].latitudeHemisphere) << "/"
                                        << int(b[i].latitudeHemisphere) << " " << int(a[i].longitudeHemisphere) << "/"
                                        << int(b[i].longitudeHemisphere) << " valid " << int(a[i].validity) << "/"
                                        << int(b[i].validity);
  auto again = downloaded.open();
  ImportResult twice = importRecordsFile(*again, path, BUS_A.mac);
  EXPECT_EQ(twice.read, download.size());
  EXPECT_EQ(twice.stored.added, 0u);
  EXPECT_EQ(twice.stored.differing, 0u);
}

class Import : public ::testing::TestWithParam<Backend> {};

}  // namespace

TEST_P(Import, TextFileEqualsTheArchiveOfTheSameDownload) {
  const std::vector<CountRecord> log = download();
  const Bytes payload = payloadOf(log);
  std::vector<CountRecord> inFile;  // the text file leaves out the types it has no word for
  for (const CountRecord& r : log)
    if (RecordTypeTable::known(r.type)) inFile.push_back(r);
  recordtest::TempDir dir;
  for (int language : {0, 1, 2}) {
    for (int func : {0, 1}) {
      SCOPED_TRACE("language " + std::to_string(language) + ", Func " + std::to_string(func));
      setLanguageId(language);
      RecordWriteOptions options;
      options.func = func;
      std::string file;
      ASSERT_TRUE(formatTextRecords(payload, static_cast<int32_t>(log.size()), options, file));
      const std::string path = dir.file("records-" + std::to_string(language) + std::to_string(func) + ".txt");
      recordtest::writeAll(path, file);
      setLanguageId(language == 1 ? 2 : 1);  // read in another language than it was written in
      std::optional<ImportedRecords> read = readTextRecords(file);
      ASSERT_TRUE(read);
      EXPECT_EQ(read->language, language);
      EXPECT_EQ(read->skippedLines, 0u);
      expectSameArchive(GetParam(), inFile, *read, path);
    }
  }
  setLanguageId(1);
}

// The workbook holds every type (one without a name as its code), and of a position's
// reliability only whether it was: the download's are 'A' and 'V'.
TEST_P(Import, WorkbookEqualsTheArchiveOfTheSameDownload) {
  const std::vector<CountRecord> log = download();
  const Bytes payload = payloadOf(log);
  recordtest::TempDir dir;
  for (int language : {0, 1, 2}) {
    for (int func : {0, 1}) {
      SCOPED_TRACE("language " + std::to_string(language) + ", Func " + std::to_string(func));
      setLanguageId(language);
      RecordWriteOptions options;
      options.func = func;
      const std::string path = dir.file("records-" + std::to_string(language) + std::to_string(func) + ".xlsx");
      ASSERT_TRUE(writeXlsxRecords(path, payload, static_cast<int32_t>(log.size()), options).ok());
      setLanguageId(language == 1 ? 2 : 1);
      std::string why;
      std::optional<ImportedRecords> read = readWorkbookRecords(recordtest::readAll(path), why);
      ASSERT_TRUE(read) << why;
      EXPECT_EQ(read->language, language);
      EXPECT_EQ(read->skippedLines, 0u);
      expectSameArchive(GetParam(), log, *read, path);
    }
  }
  setLanguageId(1);
}

// A workbook cut short, with a byte changed anywhere in its packed sheet, or that is no zip at
// all is refused with a reason; never read past its bytes (the sanitizer build checks that).
TEST(ImportWorkbook, DamagedWorkbooksAreRefused) {
  setLanguageId(2);
  recordtest::TempDir dir;
  const std::vector<CountRecord> log = deviceLog(1, 300);
  const std::string path = dir.file("records.xlsx");
  ASSERT_TRUE(writeXlsxRecords(path, payloadOf(log), static_cast<int32_t>(log.size())).ok());
  const std::string whole = recordtest::readAll(path);
  std::string why;
  ASSERT_TRUE(readWorkbookRecords(whole, why)) << why;
  std::vector<std::string> damaged = {"", "PK\x03\x04", "not a zip at all", whole.substr(0, whole.size() / 2),
                                      whole.substr(0, whole.size() - 1)};
  const size_t sheetAt = whole.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(sheetAt, std::string::npos);
  for (size_t at = sheetAt + 40; at < sheetAt + 2000 && at < whole.size(); at += 97) {
    std::string flipped = whole;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    damaged.push_back(flipped);
  }
  // The directory's sizes and offsets pointing past the file.
  const size_t end = whole.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  for (size_t field : {size_t{12}, size_t{16}}) {
    std::string far = whole;
    for (size_t i = 0; i < 4; ++i) far[end + field + i] = '\xff';
    damaged.push_back(far);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    why.clear();
    EXPECT_FALSE(readWorkbookRecords(damaged[i], why)) << i;
    EXPECT_FALSE(why.empty()) << i;
  }
  setLanguageId(1);
}

TEST(ImportText, LinesThatAreNoRecordsAreCounted) {
  setLanguageId(2);
  std::string file =
      "RecordID|Type|Time|InNum|OutNum|Latitude|LatitudeI|Longitude|LongitudeI|Speed|Valid\r\n\r\n"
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
