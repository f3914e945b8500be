// The files' writers on this system through the platform room: the atomic file, the cleanup of
// partials left by a killed writer, and a recording, in folders named in Chinese.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include <opencv2/core.hpp>

#include "archive/ArchiveSpool.h"
#include "files/AtomicFile.h"
#include "files/PartialFiles.h"
#include "files/ReadFile.h"
#include "livepage/video/AviWriter.h"
#include "livepage/video/PartialRecording.h"
#include "livepage/video/VideoRecorder.h"
#include "platform/Files.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"
#include "tests/platform/TempFolder.h"
#include "tests/records/RecordBytes.h"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

using platformtest::pathOf;
using platformtest::utf8Of;

// A folder named in Chinese under the system's temporary folder, removed with what it holds.
struct ChineseFolder : platformtest::TempFolder {
  ChineseFolder() : TempFolder("视频 记录") {}
};

std::string contentOf(const std::string& path) {
  std::string out;
  return readRegularFile(path, 1 << 20, out) ? out : "(unreadable)";
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(pathOf(folder))) names.insert(utf8Of(e.path().filename()));
  return names;
}

// Last written an hour ago: older than this process.
void age(const std::string& path) {
  fs::last_write_time(pathOf(path), fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// What a writer killed halfway leaves: a partial with its mark free. A recording's holds `frames`.
std::string leftBehind(const std::string& folder, const std::string& target, int frames) {
  std::string partial = partialTemplate(folder, target);
  int err = 0;
  const platform::File f = platform::createPartial(partial, nullptr, err);
  EXPECT_NE(f, platform::NO_FILE) << err;
  if (frames > 0) {
    AviWriter avi;
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_TRUE(avi.start(f, 360, 288, 25));
    for (int i = 0; i < frames; ++i) EXPECT_TRUE(avi.addFrame(jpeg, sizeof jpeg));
  } else {
    EXPECT_EQ(platform::writeAll(f, "half a file", 11), 0);
  }
  platform::closeFile(f);
  age(partial);
  std::string name;
  platform::folderOf(partial, name);
  return name;
}

}  // namespace

TEST(AtomicFiles, AFileInAChineseFolderIsReplacedWholeOrNotAtAll) {
  ChineseFolder dir;
  const std::string target = dir.path + "/记录-1.txt";
  ASSERT_TRUE(writeFileAtomically(target, "旧的", 6));
  {
    AtomicFile file(target);
    ASSERT_TRUE(file.opened()) << file.errorCode();
    ASSERT_TRUE(file.write("新的一半"));
    EXPECT_EQ(contentOf(target), "旧的");
    EXPECT_EQ(namesIn(dir.path).size(), 2u);
  }  // given up: the partial goes, the old file stays
  EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"记录-1.txt"});
  EXPECT_EQ(contentOf(target), "旧的");
  AtomicFile refused(target);
  ASSERT_TRUE(refused.write("不完整"));
  EXPECT_FALSE(refused.commit([](platform::File) { return false; }));
  EXPECT_EQ(refused.errorCode(), EIO);
  EXPECT_EQ(contentOf(target), "旧的");
  AtomicFile file(target);
  ASSERT_TRUE(file.write("新的"));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(contentOf(target), "新的");
  EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"记录-1.txt"});
}

TEST(AtomicFiles, ASymbolicLinkIsWrittenThroughAndStays) {
  ChineseFolder dir;
  const std::string real = dir.path + "/记录-真.txt", link = dir.path + "/当前.txt";
  ASSERT_TRUE(writeFileAtomically(real, "old", 3));
  std::error_code ec;
  fs::create_symlink(pathOf(real), pathOf(link), ec);
  if (ec) GTEST_SKIP() << "this system makes no symbolic link here: " << ec.message();
  AtomicFile file(link);
  ASSERT_TRUE(file.opened()) << file.errorCode();
  EXPECT_EQ(pathOf(file.target()).filename(), pathOf(real).filename());
  ASSERT_TRUE(file.write("new"));
  ASSERT_TRUE(file.commit());
  EXPECT_TRUE(fs::is_symlink(pathOf(link)));
  EXPECT_EQ(contentOf(real), "new");
  EXPECT_EQ(contentOf(link), "new");
}

TEST(AtomicFiles, AFolderOrAMissingFolderIsRefusedBeforeAnythingIsMade) {
  ChineseFolder dir;
  AtomicFile folder(dir.path);
  EXPECT_FALSE(folder.opened());
  EXPECT_EQ(folder.errorCode(), EISDIR);
  AtomicFile missing(dir.path + "/没有/x.txt");
  EXPECT_FALSE(missing.opened());
  EXPECT_EQ(missing.errorCode(), ENOENT);
  EXPECT_TRUE(namesIn(dir.path).empty());
}

TEST(AtomicFiles, PartialsOfKilledWritersGoAndAKilledRecordingKeepsItsFrames) {
  ChineseFolder dir;
  registerRecordingRecovery();  // as the client does at start
  const std::string plain = leftBehind(dir.path, "记录.txt", 0);
  const std::string recording = leftBehind(dir.path, "Video-2027-1-3-10-0-0.avi", 3);
  // One still being written keeps its mark, however old it looks.
  std::string live = partialTemplate(dir.path, "其他.txt");
  int err = 0;
  const platform::File writer = platform::createPartial(live, nullptr, err);
  ASSERT_NE(writer, platform::NO_FILE) << err;
  age(live);
  std::string liveName;
  platform::folderOf(live, liveName);
  EXPECT_EQ(removeStalePartials(dir.path), 2);
  EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"Video-2027-1-3-10-0-0.avi", liveName}));
  const std::string avi = contentOf(dir.path + "/Video-2027-1-3-10-0-0.avi");
  ASSERT_GE(avi.size(), 52u);
  EXPECT_EQ(avi.substr(0, 4), "RIFF");
  EXPECT_EQ(static_cast<unsigned char>(avi[48]), 3u) << "frames the header counts";
  platform::closeFile(writer);
  platform::removeFile(live);
}

TEST(AtomicFiles, ARecordingInAChineseFolderIsAWholeAvi) {
  ChineseFolder dir;
  const std::string folder = dir.path + "/车辆 7";
  std::tm t{};
  t.tm_year = 127;
  t.tm_mon = 0;
  t.tm_mday = 3;
  t.tm_hour = 9;
  VideoRecorder recorder;
  ASSERT_TRUE(recorder.open(folder, t)) << recorder.error();
  cv::Mat frame(VideoRecorder::HEIGHT, VideoRecorder::WIDTH, CV_8UC3, cv::Scalar(20, 120, 220));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(recorder.write(frame)) << recorder.error();
  EXPECT_EQ(namesIn(folder).size(), 1u) << "the partial only, hidden beside the final name";
  ASSERT_TRUE(recorder.close()) << recorder.error();
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"Video-2027-1-3-9-0-0.avi"});
  const std::string avi = contentOf(folder + "/Video-2027-1-3-9-0-0.avi");
  ASSERT_GE(avi.size(), 224u);
  EXPECT_EQ(avi.substr(0, 4), "RIFF");
  EXPECT_EQ(avi.substr(8, 4), "AVI ");
  EXPECT_EQ(static_cast<unsigned char>(avi[48]), 5u);
  EXPECT_NE(avi.find("idx1"), std::string::npos) << "a finished recording has its index";
}

TEST(AtomicFiles, ASpoolInAChineseFolderFindsItsEntriesAgain) {
  ChineseFolder dir;
  const std::string folder = spoolFolderFor("sqlite:" + dir.path + "/档案/records.sqlite");
  EXPECT_EQ(folder, dir.path + "/档案/spool");
  SpoolEntry entry;
  entry.device.address = "127.0.0.1";
  std::string error;
  const std::optional<std::string> path = writeSpoolEntry(folder, entry, error);
  ASSERT_TRUE(path) << error;
  EXPECT_EQ(pendingSpoolFiles(folder), std::vector<std::string>{*path});
  std::string bytes;
  ASSERT_TRUE(readWholeFile(*path, bytes));
  EXPECT_EQ(bytes, encodeSpoolEntry(entry));
  setSpoolFileAside(*path);
  EXPECT_TRUE(pendingSpoolFiles(folder).empty());
  EXPECT_EQ(namesIn(folder).size(), 1u) << "set aside, never deleted";
}

TEST(AtomicFiles, PathsArePartedAsTheFileSystemLibraryPartsThem) {
  struct Case {
    const char* path;
    const char* name;
    const char* beside;
  };
  for (const Case& c :
       {Case{"/srv/记录/a.sqlite", "a.sqlite", "/srv/记录/spool"}, Case{"a.sqlite", "a.sqlite", "spool"},
        Case{"/a.sqlite", "a.sqlite", "/spool"}, Case{"./车辆/", "", "./车辆/spool"}}) {
    EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(besideFile(c.path, "spool"), c.beside) << c.path;
    EXPECT_EQ(utf8Of(pathOf(c.path).filename()), c.name) << c.path;
  }
}

TEST(AtomicFiles, RecordFilesInAChineseFolderAreWrittenWhole) {
  ChineseFolder dir;
  const tarvo::Bytes payload = recordtest::payloadOf({recordtest::Rec{}, recordtest::Rec{}});
  const ByteView records(payload.data(), payload.size());
  const std::string text = dir.path + "/记录.txt", workbook = dir.path + "/记录.xlsx";
  RecordWriteResult r = writeTextRecords(text, records, 2);
  ASSERT_TRUE(r.ok()) << r.detail;
  std::string formatted;
  ASSERT_TRUE(formatTextRecords(records, 2, {}, formatted));
  EXPECT_EQ(contentOf(text), formatted);
  // The workbook's library opens the partial by name, beside the atomic file's own opening.
  r = writeXlsxRecords(workbook, records, 2);
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"记录.txt", "记录.xlsx"}));
  const std::string zip = contentOf(workbook);
  ASSERT_GT(zip.size(), 22u);
  EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(zip.substr(zip.size() - 22, 4), "PK\x05\x06");
}
