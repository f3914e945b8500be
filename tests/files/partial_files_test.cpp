#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../records/TempDir.h"
#include "files/AtomicFile.h"
#include "files/PartialFiles.h"
#include "livepage/video/AviWriter.h"
#include "livepage/video/PartialRecording.h"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

void age(const fs::path& p, int seconds) {
  timespec t[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A child that opens a file for `target`, writes, tells the parent through `ready` and then
// waits for a byte on `go` before it commits; it exits 0 when the file landed.
pid_t writer(const std::string& target, int ready, int go) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  AtomicFile file(target);
  bool ok = file.write("from " + target);
  char c = 'r';
  if (::write(ready, &c, 1) != 1) ::_exit(2);
  if (::read(go, &c, 1) != 1) ::_exit(3);
  ::_exit(ok && file.commit() ? 0 : 1);
}

int exitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A recording of `frames` frames into `target` by a child killed before it closed the file; its
// partial is then made to look old. False when the child could not record.
bool leaveKilledRecording(const recordtest::TempDir& dir, const std::string& target, int frames) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    AtomicFile file(target);
    int fd = ::open(file.partialPath().c_str(), O_WRONLY | O_CLOEXEC);
    AviWriter avi;
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    bool ok = fd >= 0 && avi.start(fd, 360, 288, 25);
    for (int i = 0; ok && i < frames; ++i) ok = avi.addFrame(jpeg, sizeof jpeg);
    char b = ok ? 'y' : 'n';
    if (::write(ready[1], &b, 1) != 1) ::_exit(2);
    ::pause();
    ::_exit(0);
  }
  char b = 0;
  const bool recorded = ::read(ready[0], &b, 1) == 1 && b == 'y';
  ::kill(pid, SIGKILL);
  const bool killed = exitCode(pid) == -SIGKILL;
  ::close(ready[0]);
  ::close(ready[1]);
  for (const auto& n : dir.entries())
    if (n[0] == '.') age(dir.path / n, 3600);
  return recorded && killed;
}

}  // namespace

TEST(PartialFiles, OnlyAbandonedPartialsOfOursGo) {
  registerRecordingRecovery();  // as the client does at start
  recordtest::TempDir dir;
  struct Entry {
    const char* name;
    bool old;   // last written before this process started
    bool held;  // open and locked by a writer
    bool folder;
    bool removed;
  } entries[] = {
      {".tarvo-part-a1b2c3-Records-2026-3-5-7-8-9.txt", true, false, false, true},
      {".tarvo-part-Zq81xA", true, false, false, true},                 // the record writers' earlier name
      {".partial-Video-2026-3-5-7-8-9.avi", true, false, false, true},  // the recorder's earlier name
      {".tarvo-part-d4e5f6-Log.txt", false, false, false, false},       // being made just now
      {".tarvo-part-g7h8i9-Video.avi", true, true, false, false},       // a long recording still going
      {".tarvo-part-dir123", true, false, true, false},
      {".tarvo-part-", true, false, false, false},
      {"tarvo-part-abcdef", true, false, false, false},
      {".partial-Notes.txt", true, false, false, false},
      {"Records-2026-3-5-7-8-9.txt", true, false, false, false},
  };
  std::vector<int> locks;
  std::vector<std::string> kept;
  for (const Entry& e : entries) {
    fs::path p = dir.path / e.name;
    if (e.folder) {
      fs::create_directory(p);
    } else {
      recordtest::writeAll(p.string(), "partial");
    }
    if (e.held) {
      int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
      locks.push_back(fd);
    }
    // A new one a minute ahead: after this process's start, however coarse the file clock.
    age(p, e.old ? 3600 : -60);
    if (!e.removed) kept.push_back(e.name);
  }
  EXPECT_EQ(removeStalePartials(dir.path.string()), 3);
  EXPECT_EQ(sorted(dir.entries()), sorted(kept));
  for (int fd : locks) ::close(fd);
}

TEST(PartialFiles, AnotherUsersPartialIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a file away";
  recordtest::TempDir dir;
  fs::path p = dir.path / ".tarvo-part-a1b2c3-x.txt";
  recordtest::writeAll(p.string(), "theirs");
  ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  age(p, 3600);
  EXPECT_EQ(removeStalePartials(dir.path.string()), 0);
  EXPECT_TRUE(fs::exists(p));
}

// A writer killed mid-file leaves its partial; the next process to write into that folder
// removes it, and leaves the partial of a writer still at work.
TEST(PartialFiles, AKilledWritersPartialGoesWithTheNextWrite) {
  recordtest::TempDir dir;
  int ready[2], goKilled[2], goLive[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(goKilled), 0);
  ASSERT_EQ(::pipe(goLive), 0);
  char c = 0;
  pid_t killed = writer(dir.file("killed.txt"), ready[1], goKilled[0]);
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  pid_t live = writer(dir.file("live.txt"), ready[1], goLive[0]);
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(killed, SIGKILL);
  EXPECT_EQ(exitCode(killed), -SIGKILL);
  ASSERT_EQ(dir.entries().size(), 2u) << "two partials";
  // The next writer starts well after the killed one last wrote (start times count in ticks).
  const clock_t killedAt = ::times(nullptr);
  while (::times(nullptr) - killedAt < 5) ::sched_yield();
  pid_t next = writer(dir.file("next.txt"), ready[1], goLive[0]);
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  std::vector<std::string> during = dir.entries();
  EXPECT_EQ(std::count_if(during.begin(), during.end(),
                          [](auto& n) { return n.find("killed.txt") != std::string::npos; }),
            0);
  EXPECT_EQ(std::count_if(during.begin(), during.end(),
                          [](auto& n) { return n.find("live.txt") != std::string::npos; }),
            1);
  ASSERT_EQ(::write(goLive[1], "gg", 2), 2);
  EXPECT_EQ(exitCode(next), 0);
  EXPECT_EQ(exitCode(live), 0);
  EXPECT_EQ(sorted(dir.entries()), (std::vector<std::string>{"live.txt", "next.txt"}));
  EXPECT_EQ(recordtest::readAll(dir.file("live.txt")), "from " + dir.file("live.txt"));
  for (int fd : {ready[0], ready[1], goKilled[0], goKilled[1], goLive[0], goLive[1]}) ::close(fd);
}

// A recording killed mid-file is a readable AVI under its partial name: the next write into the
// folder gives it the recording's name, or the first free "-2", "-3"… beside it when older files
// hold that name (they stay as they were). One with no frame goes.
TEST(PartialFiles, AKilledRecordingWithFramesGetsItsNameOrAFreeOne) {
  registerRecordingRecovery();  // as the client does at start
  struct Case {
    const char* name;
    int frames;
    std::vector<std::string> taken;  // older files already there
    const char* landsAs;             // nullptr: removed
  } cases[] = {
      {"Video-2026-3-5-7-8-9.avi", 3, {}, "Video-2026-3-5-7-8-9.avi"},
      {"Video-2026-3-5-7-8-10.avi", 0, {}, nullptr},
      {"Video-2026-3-5-7-8-11.avi", 2, {"Video-2026-3-5-7-8-11.avi"}, "Video-2026-3-5-7-8-11-2.avi"},
      {"Video-2026-3-5-7-8-12.avi",
       4,
       {"Video-2026-3-5-7-8-12.avi", "Video-2026-3-5-7-8-12-2.avi"},
       "Video-2026-3-5-7-8-12-3.avi"},
      {"Video-2026-3-5-7-8-13.avi",
       1,
       {"Video-2026-3-5-7-8-13.avi", "Video-2026-3-5-7-8-13-3.avi"},
       "Video-2026-3-5-7-8-13-2.avi"},
      {"Records-2026-3-5-7-8-9.avi", 2, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recordtest::TempDir dir;
    const std::string target = dir.file(c.name);
    for (const std::string& t : c.taken) recordtest::writeAll(dir.file(t), "older " + t);
    ASSERT_TRUE(leaveKilledRecording(dir, target, c.frames));
    EXPECT_EQ(removeStalePartials(dir.path.string()), 1);
    std::vector<std::string> want = c.taken;
    if (c.landsAs) want.push_back(c.landsAs);
    EXPECT_EQ(sorted(dir.entries()), sorted(want)) << "no partial left, nothing else gone";
    for (const std::string& t : c.taken) EXPECT_EQ(recordtest::readAll(dir.file(t)), "older " + t);
    if (c.landsAs) {
      const std::string avi = recordtest::readAll(dir.file(c.landsAs));
      ASSERT_GE(avi.size(), 52u);
      EXPECT_EQ(avi.substr(0, 4), "RIFF");
      EXPECT_EQ(static_cast<unsigned char>(avi[48]), c.frames);
    }
  }
}

// With every name it could take held by older files, the recording waits under its partial name
// for a later clean-up: it is never removed.
TEST(PartialFiles, AKilledRecordingWithNoFreeNameStays) {
  registerRecordingRecovery();  // as the client does at start
  recordtest::TempDir dir;
  const std::string name = "Video-2026-3-5-7-8-9";
  std::vector<std::string> taken{name + ".avi"};
  for (int i = 2; i <= 999; ++i) taken.push_back(name + "-" + std::to_string(i) + ".avi");
  for (const std::string& t : taken) recordtest::writeAll(dir.file(t), "older");
  ASSERT_TRUE(leaveKilledRecording(dir, dir.file(name + ".avi"), 2));
  EXPECT_EQ(removeStalePartials(dir.path.string()), 0);
  std::vector<std::string> left = dir.entries();
  ASSERT_EQ(left.size(), taken.size() + 1);
  auto partial = std::find_if(left.begin(), left.end(), [](const std::string& n) { return n[0] == '.'; });
  ASSERT_NE(partial, left.end());
  const std::string avi = recordtest::readAll(dir.file(*partial));
  ASSERT_GE(avi.size(), 52u);
  EXPECT_EQ(static_cast<unsigned char>(avi[48]), 2);
  EXPECT_EQ(recordtest::readAll(dir.file(name + ".avi")), "older");
}
