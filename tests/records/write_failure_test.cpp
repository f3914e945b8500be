/*
 * Runs the text and workbook record writers against targets that cannot be written, and checks
 * that existing contents survive and that no temporary stays behind. The parameterised cases go
 * through runWriter, which forks, applies the requested limits in the child and turns the write
 * result into an exit code for the parent to compare. The parent then looks at the same temporary
 * folder, since the file system is what the two processes share. A separate test uses the workbook
 * writer class directly in a forked child and counts open descriptors around a failed close.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/LanguageGuard.h"
#include "app/Texts.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"
#include "RecordBytes.h"
#include "TempDir.h"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

enum class Writer { Text, Workbook };

// What a writer run in a child process reports through its exit code.
enum ChildCode { FAILED_CLEANLY = 10, WROTE = 11, CREATE_FAILED = 12, NO_PRIVILEGE_DROP = 13 };

struct Limits {
  bool dropPrivileges = false;
  rlim_t fileSizeLimit = 0;  // 0: none
};

// Ids run from 0 to n - 1 and types cycle through 7, 8, 9 and 10, so n = 5 gives types 7, 8, 9,
// 10, 7. n must not be negative, because the cast to size_t would ask for a huge vector.
Bytes manyRecords(int n) {
  std::vector<recordtest::Rec> recs(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    recs[static_cast<size_t>(i)].id = i;
    recs[static_cast<size_t>(i)].type = static_cast<int8_t>(7 + i % 4);
  }
  return recordtest::payloadOf(recs);
}

// Runs the writer in a child, so limits and a lower user stay there.
int runWriter(Writer w, const std::string& path, const Bytes& payload, int n, Limits s) {
  // The child ends in _exit, so it neither returns into the gtest runner nor runs exit handlers
  // inherited from the parent.
  pid_t pid = ::fork();
  if (pid == 0) {
    // Root ignores permission bits, so the read-only cases would prove nothing as root. A process
    // that is already unprivileged keeps its user.
    if (s.dropPrivileges && ::geteuid() == 0) {
      // The group has to go first: after setuid the process no longer has the right to change it.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(NO_PRIVILEGE_DROP);
    }
    if (s.fileSizeLimit) {
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing us
      rlimit lim{s.fileSizeLimit, s.fileSizeLimit};
      // The same code as for a failed privilege drop, so the caller can skip the test in both
      // situations.
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(NO_PRIVILEGE_DROP);
    }
    RecordWriteResult r = w == Writer::Text ? writeTextRecords(path, payload, n) : writeXlsxRecords(path, payload, n);
    // CreateFailed is kept apart from the other failures, so a test that expects FAILED_CLEANLY
    // does not accept it.
    if (r.ok()) ::_exit(WROTE);
    ::_exit(r.status == RecordWriteResult::Status::CreateFailed ? CREATE_FAILED : FAILED_CLEANLY);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which is no ChildCode value, so a crash in a writer fails
  // the comparison.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WriteFailure : public ::testing::TestWithParam<Writer> {
 protected:
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  void SetUp() override { setLanguageId(2); }
  recordtest::TempDir dir;
  const std::string old = "the previous download, still wanted";
};

}  // namespace

TEST_P(WriteFailure, FolderThatCannotBeWrittenLeavesTheOldFile) {
  // The lower user must be able to pass through the outer folder, so that the refusal comes from
  // "ro" alone.
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir.path / "ro");
  std::string target = dir.file("ro/records");
  // Written before the chmod, since an unprivileged test process could not create the file
  // afterwards.
  recordtest::writeAll(target, old);
  ::chmod((dir.path / "ro").c_str(), 0555);
  int code = runWriter(GetParam(), target, manyRecords(10), 10, Limits{true, 0});
  if (code == NO_PRIVILEGE_DROP) GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(code, FAILED_CLEANLY);
  EXPECT_EQ(recordtest::readAll(target), old);
  ::chmod((dir.path / "ro").c_str(), 0755);
  EXPECT_EQ(fs::directory_iterator(dir.path / "ro")->path().filename(), "records");
}

TEST_P(WriteFailure, ReadOnlyFileIsNotReplaced) {
  // Everyone may write in this folder, so replacing the file by a rename would be possible. Only
  // the file's own 0444 mode speaks against it, and the writer has to respect that.
  fs::permissions(dir.path, fs::perms::all);
  std::string target = dir.file("records");
  recordtest::writeAll(target, old);
  ::chmod(target.c_str(), 0444);
  int code = runWriter(GetParam(), target, manyRecords(10), 10, Limits{true, 0});
  if (code == NO_PRIVILEGE_DROP) GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(code, FAILED_CLEANLY);
  EXPECT_EQ(recordtest::readAll(target), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"records"});
}

TEST_P(WriteFailure, PathUnderAPlainFileFails) {
  std::string plain = dir.file("plain");
  recordtest::writeAll(plain, old);
  // A path component that is a plain file makes opening fail for root too, so no privilege drop is
  // needed.
  int code = runWriter(GetParam(), plain + "/records", manyRecords(3), 3, Limits{});
  EXPECT_EQ(code, FAILED_CLEANLY);
  EXPECT_EQ(recordtest::readAll(plain), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"});
}

TEST_P(WriteFailure, ADirectoryAsThePathStaysADirectory) {
  fs::create_directory(dir.path / "folder");
  recordtest::writeAll(dir.file("folder/inside"), old);
  // Both spellings, with and without the ending slash, must be refused without a new entry beside
  // the folder or in it.
  for (std::string target : {dir.file("folder"), dir.file("folder") + "/"}) {
    int code = runWriter(GetParam(), target, manyRecords(3), 3, Limits{});
    EXPECT_EQ(code, FAILED_CLEANLY) << target;
    EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
    EXPECT_EQ(recordtest::readAll(dir.file("folder/inside")), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"folder"}) << "no temporary left behind";
    std::vector<std::string> inside;
    for (auto& e : fs::directory_iterator(dir.path / "folder")) inside.push_back(e.path().filename().string());
    EXPECT_EQ(inside, std::vector<std::string>{"inside"});
  }
}

TEST_P(WriteFailure, FullDiskLeavesTheOldFileAndNoTemporary) {
  std::string target = dir.file("records");
  recordtest::writeAll(target, old);
  // 64 KiB for any one file: the records need several times that in either form.
  int code = runWriter(GetParam(), target, manyRecords(5000), 5000, Limits{false, 64 * 1024});
  if (code == NO_PRIVILEGE_DROP) GTEST_SKIP() << "cannot limit the file size here";
  EXPECT_EQ(code, FAILED_CLEANLY);
  EXPECT_EQ(recordtest::readAll(target), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"records"});
  // Without the limit the same write succeeds and replaces the old file.
  EXPECT_EQ(runWriter(GetParam(), target, manyRecords(5000), 5000, Limits{}), WROTE);
  EXPECT_NE(recordtest::readAll(target), old);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"records"});
}

TEST_P(WriteFailure, EmptyPathWritesNothing) {
  EXPECT_EQ(runWriter(GetParam(), "", manyRecords(1), 1, Limits{}), FAILED_CLEANLY);
}

namespace {
// The count includes "." and ".." and the descriptor that opendir itself uses. These extras are
// the same at each call, so only the difference between two counts has a meaning.
int openDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}
}  // namespace

// The library keeps its rows in a deleted temporary file; a close that fails must not leave
// it open (a descriptor and the rows' disk space lost at every failed download).
TEST(WorkbookClose, AFailedCloseGivesBackEveryDescriptor) {
  const tarvo::testing::LanguageGuard language;
  setLanguageId(2);
  recordtest::TempDir dir;
  const std::string target = dir.file("records.xlsx");
  pid_t pid = ::fork();
  if (pid == 0) {
    Bytes payload = manyRecords(2000);
    const int before = openDescriptors();
    int code = 0;
    {
      // The inner block ends the writer's life before the second count, so what its destructor
      // closes counts as given back.
      XlsxRecordWriter writer(target);
      if (!writer.setUp().ok()) ::_exit(1);
      // No descriptor left to open: the library cannot make the zip when it closes the workbook.
      rlimit old{};
      ::getrlimit(RLIMIT_NOFILE, &old);
      // dup returns the lowest free number. Used as the soft limit, it makes the next open fail
      // with EMFILE while the descriptors already open keep working: with 0 to 6 open, dup gives
      // 7, and a limit of 7 allows just 0 to 6.
      int lowest = ::dup(0);
      ::close(lowest);
      // The hard limit stays as it was, so the soft one can be raised again after the write.
      rlimit none{static_cast<rlim_t>(lowest), old.rlim_max};
      if (::setrlimit(RLIMIT_NOFILE, &none) != 0) ::_exit(2);
      RecordWriteResult r = writer.write(payload, 2000);
      ::setrlimit(RLIMIT_NOFILE, &old);
      if (r.ok()) ::_exit(3);
      if (r.error != EMFILE) code = 4;
    }
    ::_exit(code ? code : (openDescriptors() == before ? 0 : 5));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 1 stands for a failed setUp and 2 for a limit that could not be set.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: written; 4: not told as too many open files; 5: descriptors lost";
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, WriteFailure, ::testing::Values(Writer::Text, Writer::Workbook),
                         [](const ::testing::TestParamInfo<Writer>& i) {
                           return std::string(i.param == Writer::Text ? "text" : "workbook");
                         });
