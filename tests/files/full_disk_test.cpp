// Every writer that must tell a full disk, on a disk that really is full: a small tmpfs, filled
// until the room a row gives is left. No room at all fails the first write; half the room fails
// midway; all but the last block fails where the writer puts its last bytes: the workbook's zip
// and the recording's index are written as they close. (A tmpfs takes its blocks at write(2), so
// its fsync and close cannot fail; a disk that reports late is the atomic file's injected case.)
// A records file or an atomic file leaves the old file and no partial; a recording keeps the
// whole frames that fit, readable under its own name.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "../records/RecordBytes.h"
#include "../records/TempDir.h"
#include "../support/LanguageGuard.h"
#include "../support/SmallDisk.h"
#include "app/Texts.h"
#include "files/AtomicFile.h"
#include "livepage/video/VideoRecorder.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

enum class Writer { Text, Workbook, Recording, Atomic };
enum class Room { None, Half, AllButTheLastBlock };

struct Case {
  const char* name;
  Writer writer;
  Room room;
};

const Case kCases[] = {
    {"text_no_room", Writer::Text, Room::None},
    {"text_half_the_room", Writer::Text, Room::Half},
    {"text_all_but_the_last_block", Writer::Text, Room::AllButTheLastBlock},
    {"workbook_no_room", Writer::Workbook, Room::None},
    {"workbook_half_the_room", Writer::Workbook, Room::Half},
    {"workbook_all_but_the_last_block", Writer::Workbook, Room::AllButTheLastBlock},
    {"recording_no_room", Writer::Recording, Room::None},
    {"recording_half_the_room", Writer::Recording, Room::Half},
    {"recording_all_but_the_last_block", Writer::Recording, Room::AllButTheLastBlock},
    {"atomic_file_no_room", Writer::Atomic, Room::None},
    {"atomic_file_half_the_room", Writer::Atomic, Room::Half},
    {"atomic_file_all_but_the_last_block", Writer::Atomic, Room::AllButTheLastBlock},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr int kRecords = 4000;
constexpr int kFrames = 12;
constexpr size_t kAtomicBytes = 96 * 1024, kAtomicChunk = 4096;
const std::string kOld = "the previous file, still wanted";

// What the child saw; plain, to come back through a pipe.
struct Outcome {
  int setUp = -1;             // 0 once the disk was mounted and filled, else the errno of that step
  long long needed = 0;       // bytes of the finished file where there is room
  int told = -1;              // 1: the writer told success
  int error = 0;              // the errno it told
  int framesWritten = -1;     // a recording's frames taken
  int framesKept = -1;        // and those it says it kept
  int oldKept = -1;           // 1: the old file is there, byte for byte
  int entries = -1;           // files in the folder besides the filler
  int keptFileEnds = -1;      // a kept recording: its RIFF size and frame count match the file
  long long beforeClose = 0;  // a recording's bytes before its close writes the index
  int frames = 0;             // the frames a recording is given
};

Bytes manyRecords() {
  std::vector<recordtest::Rec> recs(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    recs[static_cast<size_t>(i)].id = i;
    recs[static_cast<size_t>(i)].type = static_cast<int8_t>(7 + i % 4);
  }
  return recordtest::payloadOf(recs);
}

// Frames of noise: their pictures compress little, so a few of them fill blocks.
cv::Mat frame(int i) {
  cv::Mat m(VideoRecorder::HEIGHT, VideoRecorder::WIDTH, CV_8UC3);
  cv::RNG rng(static_cast<uint64_t>(i + 1));
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

uint32_t u32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// Runs the writer of `w` onto `path`, filling in what it told.
void write(Writer w, const std::string& path, Outcome& o, int frames = kFrames) {
  const Bytes payload = manyRecords();
  switch (w) {
    case Writer::Text:
    case Writer::Workbook: {
      const RecordWriteResult r =
          w == Writer::Text ? writeTextRecords(path, payload, kRecords) : writeXlsxRecords(path, payload, kRecords);
      o.told = r.ok() ? 1 : 0;
      o.error = r.error;
      break;
    }
    case Writer::Recording: {
      VideoRecorder r;
      o.framesWritten = 0;
      bool ok = r.openPath(path);
      for (int i = 0; ok && i < frames; ++i) {
        ok = r.write(frame(i));
        if (ok) ++o.framesWritten;
      }
      if (ok) o.beforeClose = static_cast<long long>(fs::file_size(r.partialPath()));
      o.told = ok && r.close() ? 1 : 0;
      o.error = r.error();
      o.framesKept = r.keptFrames();
      break;
    }
    case Writer::Atomic: {
      AtomicFile f(path);
      const std::string chunk(kAtomicChunk, 'A');
      bool ok = f.opened();
      for (size_t done = 0; ok && done < kAtomicBytes; done += kAtomicChunk) ok = f.write(chunk);
      o.told = ok && f.commit() ? 1 : 0;
      o.error = f.errorCode();
      break;
    }
  }
}

class FullDisk : public ::testing::TestWithParam<Case> {
 protected:
  tarvo::testing::LanguageGuard language;
  recordtest::TempDir dir;
};

}  // namespace

TEST_P(FullDisk, TheWriterTellsItAndLeavesWhatItShould) {
  const std::string skip = tarvo::testing::smallDiskSkipReason();
  if (!skip.empty()) GTEST_SKIP() << skip;
  setLanguageId(2);
  const Case c = GetParam();
  const fs::path roomy = dir.path / "roomy", disk = dir.path / "disk";
  fs::create_directories(roomy);
  fs::create_directories(disk);
  const std::string name = c.writer == Writer::Recording ? "Video-2026-1-1-0-0-7.avi" : "target";
  Outcome o = tarvo::testing::inChildProcess<Outcome>([&] {
    Outcome o;
    // The same file where there is room, for the size the row's room is taken from. A recording
    // takes as many frames as leave its index no room in the last frame's block: its last block
    // is then the one the index starts, and room for every frame is not room for the index.
    const auto blocksOf = [](long long bytes) { return (static_cast<size_t>(bytes) + 4095) / 4096; };
    Outcome measured;
    size_t blocks = 0, last = 0;
    for (o.frames = kFrames; o.frames < 4 * kFrames; ++o.frames) {
      fs::remove(roomy / name);
      write(c.writer, (roomy / name).string(), measured, o.frames);
      if (measured.told != 1) return o;
      blocks = blocksOf(static_cast<long long>(fs::file_size(roomy / name)));
      last = c.writer == Writer::Recording ? blocksOf(measured.beforeClose) : blocks - 1;
      if (last < blocks) break;
    }
    o.needed = static_cast<long long>(fs::file_size(roomy / name));
    const size_t room = c.room == Room::None ? 0 : c.room == Room::Half ? blocks / 2 : last;
    if ((o.setUp = tarvo::testing::mountSmallDisk(disk.string(), 8u << 20)) != 0) return o;
    if (c.writer != Writer::Recording) recordtest::writeAll((disk / name).string(), kOld);
    if ((o.setUp = tarvo::testing::leaveFreeBlocks((disk / "filler").string(), room)) != 0) return o;

    write(c.writer, (disk / name).string(), o, o.frames);

    o.entries = 0;
    for (auto& e : fs::directory_iterator(disk)) o.entries += e.path().filename() != "filler";
    if (c.writer != Writer::Recording) {
      o.oldKept = recordtest::readAll((disk / name).string()) == kOld ? 1 : 0;
    } else if (fs::exists(disk / name)) {
      const std::string b = recordtest::readAll((disk / name).string());
      o.keptFileEnds = b.size() > 224 && b.substr(0, 4) == "RIFF" && u32(b, 4) == b.size() - 8 &&
                               u32(b, 48) == static_cast<uint32_t>(o.framesKept)
                           ? 1
                           : 0;
    }
    return o;
  });
  if (o.setUp == EPERM) GTEST_SKIP() << tarvo::testing::smallDiskRefusedReason();
  ASSERT_GT(o.needed, 3 * 4096) << "the writer could not write where there is room";
  ASSERT_EQ(o.setUp, 0) << std::strerror(o.setUp);

  EXPECT_EQ(o.told, 0) << "a full disk was taken for a written file";
  EXPECT_EQ(o.error, ENOSPC) << std::strerror(o.error);
  if (c.writer != Writer::Recording) {
    EXPECT_EQ(o.oldKept, 1);
    EXPECT_EQ(o.entries, 1) << "the old file alone, no partial";
    return;
  }
  switch (c.room) {
    case Room::None:
      EXPECT_EQ(o.framesWritten, 0);
      EXPECT_EQ(o.framesKept, 0);
      EXPECT_EQ(o.entries, 0) << "neither the recording nor a partial";
      break;
    case Room::Half:
      EXPECT_GT(o.framesWritten, 0);
      EXPECT_LT(o.framesWritten, o.frames);
      EXPECT_EQ(o.framesKept, o.framesWritten);
      EXPECT_EQ(o.entries, 1);
      EXPECT_EQ(o.keptFileEnds, 1);
      break;
    case Room::AllButTheLastBlock:
      // Every frame went in; the index at the close did not.
      EXPECT_EQ(o.framesWritten, o.frames);
      EXPECT_EQ(o.framesKept, o.frames);
      EXPECT_EQ(o.entries, 1);
      EXPECT_EQ(o.keptFileEnds, 1);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, FullDisk, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
