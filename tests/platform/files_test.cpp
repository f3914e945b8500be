// The platform room's files on this system: the atomic replace, the partial mark, writing at
// offsets beside the mark, and names in Chinese, all through the room's own calls.
#include "platform/Files.h"

#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <random>
#include <set>
#include <string>

namespace pf = tarvo::platform;
namespace fs = std::filesystem;

namespace {

using platformtest::pathOf;
using platformtest::TempFolder;
using platformtest::utf8Of;

// Reads through the room's own calls. A failed open comes back as text with the error number, so
// it fails the caller's comparison and shows why.
std::string contentOf(const std::string& path) {
  pf::FileState st;
  int err = 0;
  const pf::File f = pf::openForReading(path, st, err);
  if (f == pf::NO_FILE) return "(cannot open: " + std::to_string(err) + ")";
  // The 16 spare bytes let content longer than the reported size show up: a 12-byte file gets a
  // 28-byte buffer, the read sets got to 12, and the string is cut to that.
  std::string out(static_cast<size_t>(st.size) + 16, '\0');
  size_t got = 0;
  pf::readAt(f, 0, out.data(), out.size(), got);
  pf::closeFile(f);
  out.resize(got);
  return out;
}

// Puts a finished file in place by the same steps the tests examine: a partial, its bytes, a
// close, then the replace. The ASSERT macros return only from this helper, so after a failure here
// the calling test still runs on.
void writeWhole(const std::string& path, const std::string& text) {
  std::string partial = path + ".XXXXXX";
  int err = 0;
  const pf::File f = pf::createPartial(partial, nullptr, err);
  ASSERT_NE(f, pf::NO_FILE) << err;
  ASSERT_EQ(pf::writeAll(f, text.data(), text.size()), 0);
  ASSERT_EQ(pf::closeFile(f), 0);
  ASSERT_EQ(pf::replaceFile(partial, path), 0);
}

// A set, so a comparison does not depend on the order the folder lists its names in, and a partial
// left behind shows up as an extra name.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  pf::Folder d(folder);
  std::string name;
  while (d.next(name))
    if (name != "." && name != "..") names.insert(name);
  return names;
}

}  // namespace

TEST(PlatformFiles, AReplaceKeepsTheOldFileUntilTheNewOneIsWhole) {
  TempFolder dir;
  const std::string target = dir.path + "/records.txt";
  writeWhole(target, "old records\n");
  std::string partial = dir.path + "/.part-XXXXXX-records.txt";
  int err = 0;
  const pf::File f = pf::createPartial(partial, nullptr, err);
  ASSERT_NE(f, pf::NO_FILE) << err;
  // createPartial fills in the XXXXXX within the string it is given; the later replace needs that
  // real name.
  EXPECT_EQ(partial.find("XXXXXX"), std::string::npos) << partial;
  ASSERT_EQ(pf::writeAll(f, "new ", 4), 0);
  // Half the new text is written, but under the partial's name, so the target still reads as
  // before.
  EXPECT_EQ(contentOf(target), "old records\n");
  ASSERT_EQ(pf::writeAll(f, "records\n", 8), 0);
  ASSERT_EQ(pf::flushToDisk(f), 0);
  // Flushing puts the bytes on the disk without publishing them; only the rename does that.
  EXPECT_EQ(contentOf(target), "old records\n");
  // Renamed while still open, as the atomic writer does: the mark goes only with the name.
  ASSERT_EQ(pf::replaceFile(partial, target), 0);
  EXPECT_EQ(pf::closeFile(f), 0);
  EXPECT_EQ(contentOf(target), "new records\n");
  // The partial's name was moved, not copied, so one name is left.
  EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"records.txt"});
}

// Linux renames over a file another program reads, which keeps its old bytes; Windows refuses to
// while it is open there. Either way the old file is never torn.
TEST(PlatformFiles, AReaderOfTheOldFileNeverSeesItTorn) {
  TempFolder dir;
  const std::string target = dir.path + "/records.txt";
  writeWhole(target, "old records\n");
  pf::FileState st;
  int err = 0;
  const pf::File reader = pf::openForReading(target, st, err);
  ASSERT_NE(reader, pf::NO_FILE) << err;
  std::string partial = dir.path + "/.part-XXXXXX-records.txt";
  const pf::File f = pf::createPartial(partial, nullptr, err);
  ASSERT_NE(f, pf::NO_FILE) << err;
  ASSERT_EQ(pf::writeAll(f, "new records\n", 12), 0);
  const int replaced = pf::replaceFile(partial, target);
  // Both systems' answers pass here; the value is kept because the last check depends on it.
  EXPECT_TRUE(replaced == 0 || replaced == EACCES) << replaced;
  pf::closeFile(f);
  char old[32] = {};
  size_t got = 0;
  // The opening made before the replace is read only now, after it. The buffer is larger than the
  // 12 bytes expected, so extra bytes would show too.
  EXPECT_EQ(pf::readAt(reader, 0, old, sizeof old, got), 0);
  EXPECT_EQ(std::string(old, got), "old records\n");
  pf::closeFile(reader);
  EXPECT_EQ(contentOf(target), replaced == 0 ? "new records\n" : "old records\n");
}

TEST(PlatformFiles, AGivenUpPartialGoesAndTheTargetStays) {
  TempFolder dir;
  const std::string target = dir.path + "/state.ini";
  writeWhole(target, "kept");
  std::string partial = dir.path + "/.part-XXXXXX-state.ini";
  int err = 0;
  const pf::File f = pf::createPartial(partial, nullptr, err);
  ASSERT_NE(f, pf::NO_FILE) << err;
  ASSERT_EQ(pf::writeAll(f, "half", 4), 0);
  // Removed while open, as an abort does; it is gone once closed.
  EXPECT_EQ(pf::removeFile(partial), 0);
  pf::closeFile(f);
  // Listed only after the close, because a file removed while open may keep its name until then on
  // Windows.
  EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"state.ini"});
  EXPECT_EQ(contentOf(target), "kept");
}

TEST(PlatformFiles, APartialMarkHeldExcludesASecond) {
  TempFolder dir;
  std::string partial = dir.path + "/.part-XXXXXX-a.avi";
  int err = 0;
  const pf::File writer = pf::createPartial(partial, nullptr, err);
  ASSERT_NE(writer, pf::NO_FILE) << err;
  std::string name;
  // The Folder calls take a name within the folder, so the last part of the filled-in path is
  // split off here.
  pf::folderOf(partial, name);
  pf::Folder folder(dir.path);
  ASSERT_TRUE(folder.opened());
  // Old enough by any clock: only the mark decides.
  EXPECT_EQ(folder.openAbandoned(name, INT64_MAX), pf::NO_FILE) << "a partial being written looked abandoned";
  pf::FileState st;
  const pf::File other = pf::openForReading(partial, st, err);
  ASSERT_NE(other, pf::NO_FILE) << err;
  // The mark belongs to an opening, not to the process: both openings are made by this one test,
  // and the second is still refused.
  EXPECT_FALSE(pf::takePartialMark(other));
  pf::closeFile(writer);
  // Its writer gone, the mark is free: one cleaner takes it, and holds it against a second.
  const pf::File cleaner = folder.openAbandoned(name, INT64_MAX);
  ASSERT_NE(cleaner, pf::NO_FILE);
  EXPECT_EQ(folder.openAbandoned(name, INT64_MAX), pf::NO_FILE);
  EXPECT_FALSE(pf::takePartialMark(other));
  pf::closeFile(cleaner);
  // The handle refused twice gets the mark once the cleaner closes, so a refusal leaves it usable.
  EXPECT_TRUE(pf::takePartialMark(other));
  pf::closeFile(other);
}

TEST(PlatformFiles, AFileMadeSinceThisProcessStartedIsNotAbandoned) {
  int64_t start = 0;
  ASSERT_TRUE(pf::processStartNs(start));
  TempFolder dir;
  // writeWhole closes what it writes, so no mark is held on this file and only its time can make
  // it look in use.
  writeWhole(dir.path + "/.part-abcdef-new.txt", "x");
  pf::Folder folder(dir.path);
  EXPECT_EQ(folder.openAbandoned(".part-abcdef-new.txt", start), pf::NO_FILE)
      << "the file times and the process start are not on one clock";
  // The same file with the latest possible limit is taken, which shows that the refusal above came
  // from its time and not from its name or a mark.
  const pf::File f = folder.openAbandoned(".part-abcdef-new.txt", INT64_MAX);
  EXPECT_NE(f, pf::NO_FILE);
  if (f != pf::NO_FILE) pf::closeFile(f);
}

TEST(PlatformFiles, WritesAtOffsetsGoThroughASecondOpeningBesideTheMark) {
  TempFolder dir;
  std::string partial = dir.path + "/.part-XXXXXX-Video-1.avi";
  int err = 0;
  const pf::File marked = pf::createPartial(partial, nullptr, err);
  ASSERT_NE(marked, pf::NO_FILE) << err;
  // The recorder writes through an opening of its own while the atomic writer's mark is held.
  const pf::File f = pf::openForWriting(partial, err);
  ASSERT_NE(f, pf::NO_FILE) << err;
  size_t done = 0;
  // The pieces are written one after another: 4 + 8 + 1 = 13 bytes from offset 16, so the file
  // ends at 29. The lengths are explicit because the last piece is a NUL.
  const pf::Piece frame[] = {{"00dc", 4}, {"JPEGDATA", 8}, {"\0", 1}};
  ASSERT_EQ(pf::writeAt(f, 16, frame, 3, done), 0);
  EXPECT_EQ(done, 13u);
  const pf::Piece head[] = {{"RIFF", 4}};
  // Written after the frame, as a header filled in later: the size stays 29, and bytes 4 to 15,
  // which nobody wrote, read as zeros.
  ASSERT_EQ(pf::writeAt(f, 0, head, 1, done), 0);
  EXPECT_EQ(pf::sizeOf(f), 29);
  // Cutting from 29 to 24 drops the last five bytes, DATA and the NUL, and leaves 00dc at 16 and
  // JPEG at 20.
  ASSERT_EQ(pf::cutTo(f, 24), 0);
  EXPECT_EQ(pf::sizeOf(f), 24);
  EXPECT_EQ(pf::closeFile(f), 0);
  char back[32];
  size_t got = 0;
  // Read through the marked opening, which must see what the other one wrote. The buffer has room
  // for 32 bytes, so got being 24 also confirms the cut.
  ASSERT_EQ(pf::readAt(marked, 0, back, sizeof back, got), 0);
  EXPECT_EQ(std::string(back, got), std::string("RIFF\0\0\0\0\0\0\0\0\0\0\0\0"
                                                "00dcJPEG",
                                                24));
  ASSERT_EQ(pf::readAt(marked, 20, back, 4, got), 0);
  EXPECT_EQ(std::string(back, got), "JPEG");
  pf::closeFile(marked);
}

TEST(PlatformFiles, AFolderNamedInChineseHoldsFilesNamedInChinese) {
  TempFolder dir;
  const std::string folder = dir.path + "/记录/车辆 7";
  // Neither level exists yet, so both are made by the one call.
  ASSERT_EQ(pf::makeFolders(folder), 0);
  pf::FileState st;
  ASSERT_EQ(pf::fileState(folder, st), 0);
  EXPECT_TRUE(st.folder);
  const std::string target = folder + "/视频-1.avi";
  writeWhole(target, "帧");
  ASSERT_EQ(pf::fileState(target, st), 0);
  EXPECT_TRUE(st.regular);
  // The size counts bytes, not characters: this one character takes three in UTF-8.
  EXPECT_EQ(st.size, 3);
  EXPECT_EQ(contentOf(target), "帧");
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"视频-1.avi"});
  // The names on the disk are the characters themselves, as another program lists them.
  std::set<std::string> listed;
  // Listed with the standard library instead of the room's Folder, so an encoding mistake made the
  // same way in writing and listing cannot hide.
  for (const fs::directory_entry& e : fs::directory_iterator(pathOf(dir.path + "/记录")))
    listed.insert(utf8Of(e.path().filename()));
  EXPECT_EQ(listed, std::set<std::string>{"车辆 7"});
  EXPECT_TRUE(fs::is_regular_file(pathOf(target)));
  ASSERT_EQ(pf::removeFile(target), 0);
  EXPECT_EQ(pf::fileState(target, st), ENOENT);
}

TEST(PlatformFiles, FailuresAreTheErrnoValuesTheMessagesKnow) {
  TempFolder dir;
  pf::FileState st;
  EXPECT_EQ(pf::fileState(dir.path + "/none", st), ENOENT);
  std::string partial = dir.path + "/no folder/.part-XXXXXX-x";
  int err = 0;
  // The missing parent folder is the cause here; createPartial does not make it.
  EXPECT_EQ(pf::createPartial(partial, nullptr, err), pf::NO_FILE);
  EXPECT_EQ(err, ENOENT);
  // openForWriting opens only what exists; it does not create the file.
  EXPECT_EQ(pf::openForWriting(dir.path + "/none", err), pf::NO_FILE);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(pf::replaceFile(dir.path + "/none", dir.path + "/other"), ENOENT);
  EXPECT_EQ(pf::removeFile(dir.path + "/none"), ENOENT);
  // A folder is told as one, not read as a file.
  const pf::File f = pf::openForReading(dir.path, st, err);
  // Whether a folder can be opened for reading may differ between systems, so a refusal passes
  // too; if it opens, the state must say what it is.
  if (f != pf::NO_FILE) {
    EXPECT_TRUE(st.folder);
    EXPECT_FALSE(st.regular);
    pf::closeFile(f);
  }
}

TEST(PlatformFiles, ARenameThatMustNotReplaceLeavesATakenName) {
  TempFolder dir;
  writeWhole(dir.path + "/Video-1.avi", "older");
  writeWhole(dir.path + "/.part-abcdef-Video-1.avi", "newer");
  pf::Folder folder(dir.path);
  // The refused rename leaves both files as they were: the older content is checked next, and the
  // second rename still finds its source.
  EXPECT_EQ(folder.renameNoReplace(".part-abcdef-Video-1.avi", "Video-1.avi"), EEXIST);
  EXPECT_EQ(contentOf(dir.path + "/Video-1.avi"), "older");
  EXPECT_EQ(folder.renameNoReplace(".part-abcdef-Video-1.avi", "Video-1-2.avi"), 0);
  EXPECT_EQ(contentOf(dir.path + "/Video-1-2.avi"), "newer");
  EXPECT_EQ(folder.remove("Video-1.avi"), 0);
  EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"Video-1-2.avi"});
}

TEST(PlatformFiles, AStreamIsToldByTheFileItHolds) {
  TempFolder dir;
  writeWhole(dir.path + "/a", "a");
  writeWhole(dir.path + "/b", "b");
  std::FILE* a = std::fopen((dir.path + "/a").c_str(), "rb");
  std::FILE* a2 = std::fopen((dir.path + "/a").c_str(), "rb");
  std::FILE* b = std::fopen((dir.path + "/b").c_str(), "rb");
  ASSERT_TRUE(a && a2 && b);
  // All three streams are open while they are compared. Two separate openings of one file must
  // give equal identities, so the identity follows the file and not the stream.
  const auto ia = pf::identityOf(a), ia2 = pf::identityOf(a2), ib = pf::identityOf(b);
  ASSERT_TRUE(ia && ia2 && ib);
  EXPECT_EQ(*ia, *ia2);
  EXPECT_FALSE(*ia == *ib);
  std::fclose(a);
  std::fclose(a2);
  std::fclose(b);
  EXPECT_FALSE(pf::identityOf(nullptr));
}

TEST(PlatformFiles, APartialLentToALibraryComesBackWithItsBytesAndItsMark) {
  TempFolder dir;
  std::string partial = dir.path + "/.part-XXXXXX-records.xlsx";
  int err = 0;
  pf::File f = pf::createPartial(partial, nullptr, err);
  ASSERT_NE(f, pf::NO_FILE) << err;
  // The handle is replaced by what lendPartial returns, and that one must be passed to
  // reclaimPartial.
  f = pf::lendPartial(f);
  {
    // The library's own opening, by name, truncating as a C stream does.
    std::FILE* lib = std::fopen(partial.c_str(), "wb");
    ASSERT_TRUE(lib);
    EXPECT_EQ(std::fwrite("PK\x05\x06", 1, 4, lib), 4u);
    // Closed before the reclaim, so that the stream's buffered bytes are in the file when its size
    // is checked.
    std::fclose(lib);
  }
  f = pf::reclaimPartial(f, partial, err);
  ASSERT_NE(f, pf::NO_FILE) << err;
  // Four bytes show that the reclaim opened the library's file without truncating it.
  EXPECT_EQ(pf::sizeOf(f), 4);
  std::string name;
  pf::folderOf(partial, name);
  pf::Folder folder(dir.path);
  // The time limit excludes nothing, so a refusal here means that the mark is held again.
  EXPECT_EQ(folder.openAbandoned(name, INT64_MAX), pf::NO_FILE) << "the mark did not come back";
  ASSERT_EQ(pf::replaceFile(partial, dir.path + "/records.xlsx"), 0);
  pf::closeFile(f);
  EXPECT_EQ(contentOf(dir.path + "/records.xlsx"), "PK\x05\x06");
}
