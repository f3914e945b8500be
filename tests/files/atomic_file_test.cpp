/*
 * Drives AtomicFile through write and commit on real temporary folders, then checks the target's
 * bytes, its mode, the error told and every name left in the folder. New bytes collect in a
 * partial beside the target and reach it at commit, so a failure must leave the old file and no
 * partial. Cases that need a size limit or a lower user run in a forked child, whose exit code
 * carries the errno back. The last test checks how an errno is worded for the operator in each
 * language.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/LanguageGuard.h"
#include "../records/TempDir.h"
#include "app/Texts.h"
#include "files/AtomicFile.h"
#include "files/FileError.h"
#include "files/PartialFiles.h"

using namespace tarvo;
using recordtest::readAll;
using recordtest::writeAll;
namespace fs = std::filesystem;

namespace {

// stat follows links, so a link reports the mode of the file it names. The mask drops the file
// type and keeps the permission, set-id and sticky bits; a missing file gives 0 because st starts
// zeroed.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Every file below `root`, folders and links included, relative to it.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  // lexically_relative works on the text of the path, so a link is listed under its own name and
  // not under its target's. The order of a directory walk is unspecified, hence the sort.
  for (auto& e : fs::recursive_directory_iterator(root)) out.push_back(e.path().lexically_relative(root).string());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs `body` in a child (limits and a lower user stay there); its exit code comes back.
int inChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  // _exit skips destructors, exit handlers and stdio flushing, so the child cannot remove the
  // parent's temporary folder or print its buffered output twice.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An exit code holds 8 bits, enough for the errno values used here. Death by a signal comes back
  // as 200 plus its number: SIGKILL, 9, gives 209.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Lies above the errno values the tests expect (EACCES is 13, EFBIG 27) and below the 200 range of
// signals, so it cannot be mistaken for either.
constexpr int NO_LOWER_USER = 199;

// Each test gets an empty folder, the English texts and a known umask; umask and language belong
// to the whole process, so both are put back afterwards.
class AtomicFileTest : public ::testing::Test {
 protected:
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  void SetUp() override {
    setLanguageId(2);
    // A new file asks for 0666, and 0666 less 027 is 0640, the mode the table below expects of new
    // files.
    oldMask = ::umask(027);
  }
  void TearDown() override { ::umask(oldMask); }
  recordtest::TempDir dir;
  mode_t oldMask = 022;
};

}  // namespace

TEST_F(AtomicFileTest, WhereAndHowTheFileLands) {
  // A row with an error has no landsAt and its mode is not looked at. `after` is the complete
  // sorted tree, so a leftover partial or a lost file fails the row.
  struct Case {
    const char* name;
    std::function<std::string(const fs::path&)> setUp;  // makes the scene, returns the target
    int error;                                          // 0: written
    const char* landsAt;                                // the file that holds the new bytes
    mode_t mode;
    std::vector<std::string> after;
  } cases[] = {
      {"new file gets 0666 less the umask", [](const fs::path& d) { return (d / "f").string(); }, 0, "f", 0640, {"f"}},
      {"replaced file keeps its mode",
       [](const fs::path& d) {
         // chmod ignores the umask, so 0600 differs from the 0640 a freshly made file would get.
         writeAll((d / "f").string(), "old");
         ::chmod((d / "f").c_str(), 0600);
         return (d / "f").string();
       },
       0,
       "f",
       0600,
       {"f"}},
      {"executable stays executable",
       [](const fs::path& d) {
         // 0755 has a bit that the umask takes away: a file merely created with this mode would
         // end up 0750.
         writeAll((d / "f").string(), "old");
         ::chmod((d / "f").c_str(), 0755);
         return (d / "f").string();
       },
       0,
       "f",
       0755,
       {"f"}},
      {"a link stays and its file is replaced",
       [](const fs::path& d) {
         fs::create_directory(d / "sub");
         writeAll((d / "sub/real").string(), "old");
         // The link text is relative to the folder that holds the link, here the scene itself.
         fs::create_symlink("sub/real", d / "link");
         return (d / "link").string();
       },
       0,
       "sub/real",
       0640,
       {"link", "sub", "sub/real"}},
      {"a dangling link stays and the file it names is made",
       [](const fs::path& d) {
         fs::create_directory(d / "sub");
         fs::create_symlink("sub/new", d / "link");
         return (d / "link").string();
       },
       0,
       "sub/new",
       0640,
       {"link", "sub", "sub/new"}},
      {"a dangling link named from its own folder",
       [](const fs::path& d) {
         fs::create_directory(d / "sub");
         // Read from the link's own folder, "new" means sub/new; taken from the scene or the
         // working directory the file would land elsewhere.
         fs::create_symlink("new", d / "sub/link");
         return (d / "sub/link").string();
       },
       0,
       "sub/new",
       0640,
       {"sub", "sub/link", "sub/new"}},
      {"a dangling link by its whole path, through another link",
       [](const fs::path& d) {
         fs::create_directory(d / "sub");
         // Two hops, the second with an absolute text: link names link2, which names sub/new. Both
         // links must outlive the write.
         fs::create_symlink(d / "sub/new", d / "link2");
         fs::create_symlink("link2", d / "link");
         return (d / "link").string();
       },
       0,
       "sub/new",
       0640,
       {"link", "link2", "sub", "sub/new"}},
      {"a dangling link into a missing folder is refused",
       [](const fs::path& d) {
         // The missing folder is not created on the way; the row ends with the dangling link
         // alone.
         fs::create_symlink("nowhere/new", d / "link");
         return (d / "link").string();
       },
       ENOENT,
       nullptr,
       0,
       {"link"}},
      {"a loop of links is refused",
       [](const fs::path& d) {
         fs::create_symlink("link2", d / "link");
         fs::create_symlink("link", d / "link2");
         return (d / "link").string();
       },
       ELOOP,
       nullptr,
       0,
       {"link", "link2"}},
      {"a folder is refused",
       [](const fs::path& d) {
         fs::create_directory(d / "folder");
         return (d / "folder").string();
       },
       EISDIR,
       nullptr,
       0,
       {"folder"}},
      {"a folder with a slash is refused",
       [](const fs::path& d) {
         fs::create_directory(d / "folder");
         // After the slash the last path component is empty, yet the answer must be the same
         // EISDIR as without it.
         return (d / "folder").string() + "/";
       },
       EISDIR,
       nullptr,
       0,
       {"folder"}},
      {"under a plain file",
       [](const fs::path& d) {
         // A plain file stands where the path needs a folder, which is ENOTDIR and not ENOENT.
         writeAll((d / "plain").string(), "old");
         return (d / "plain/f").string();
       },
       ENOTDIR,
       nullptr,
       0,
       {"plain"}},
      {"missing folder", [](const fs::path& d) { return (d / "no/f").string(); }, ENOENT, nullptr, 0, {}},
      {"no name at all", [](const fs::path&) { return std::string(); }, ENOENT, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    recordtest::TempDir scene;
    std::string target = c.setUp(scene.path);
    AtomicFile file(target);
    // A failed write skips the commit, so errorCode() must hold the reason whichever of the two
    // steps failed.
    bool ok = file.write("new bytes") && file.commit();
    EXPECT_EQ(ok, c.error == 0) << c.name;
    EXPECT_EQ(file.errorCode(), c.error) << c.name;
    if (c.landsAt) {
      EXPECT_EQ(readAll((scene.path / c.landsAt).string()), "new bytes") << c.name;
      EXPECT_EQ(modeOf(scene.path / c.landsAt), c.mode) << c.name;
    }
    // `file` is still alive here, so a refused write must have left no partial even before the
    // destructor runs.
    EXPECT_EQ(tree(scene.path), c.after) << c.name << ": nothing else left";
    for (const std::string& e : c.after) {
      // rfind from position 0 is a starts-with test and covers both link and link2. Renaming the
      // partial over the link itself would have turned it into a plain file.
      if (fs::path(e).filename().string().rfind("link", 0) == 0) {
        EXPECT_TRUE(fs::is_symlink(scene.path / e)) << c.name << ": " << e << " is still a link";
      }
    }
  }
}

TEST_F(AtomicFileTest, StreamedWritesLandOnlyAtCommit) {
  const std::string target = dir.file("Video.avi");
  writeAll(target, "old");
  // The pass without a commit comes first: the second pass still expects "old" in the target while
  // it writes.
  for (bool commit : {false, true}) {
    std::string expected;
    {
      AtomicFile file(target);
      for (int i = 0; i < 500; ++i) {
        // Pieces of 1000 to 1499 bytes with changing letters, 624750 bytes in all, so a lost,
        // repeated or swapped piece changes the result.
        std::string frame(1000 + i, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(file.write(frame));
        expected += frame;
      }
      EXPECT_EQ(readAll(target), "old") << "nothing reaches the target before the end";
      const std::string partial = fs::path(file.partialPath()).filename().string();
      EXPECT_EQ(partial.rfind(".tarvo-part-", 0), 0u) << partial;
      // "-Video.avi" is 10 characters: the partial's name ends with the target's, behind a part
      // that varies.
      EXPECT_EQ(partial.substr(partial.size() - 10), "-Video.avi") << partial;
      // The old target and the partial, side by side in the same folder.
      EXPECT_EQ(dir.entries().size(), 2u);
      // Without a commit the file is given up when it goes.
      if (commit) {
        EXPECT_TRUE(file.commit());
      }
    }
    EXPECT_EQ(readAll(target), commit ? expected : "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Video.avi"});
  }
}

TEST_F(AtomicFileTest, ALibraryWritesThePartialByName) {
  const std::string target = dir.file("book.xlsx");
  AtomicFile file(target);
  FILE* f = std::fopen(file.partialPath().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("PK written by name", f);
  // Closing flushes the stdio buffer; the bytes must be in the file before commit() puts it in
  // place.
  std::fclose(f);
  // Opened again by name it is still the partial being written: an old date does not make it abandoned.
  timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.partialPath().c_str(), old, 0), 0);
  // Counts the partials removed: 0, though the date is an hour old, because `file` still has this
  // one in use.
  EXPECT_EQ(removeStalePartials(dir.path.string()), 0);
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(readAll(target), "PK written by name");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xlsx"});
}

TEST_F(AtomicFileTest, FailuresKeepTheOldFileAndTheirReason) {
  const std::string target = dir.file("records.txt");
  struct Case {
    const char* name;
    std::function<bool(AtomicFile&)> run;
    int error;
    const char* text;
  } cases[] = {
      {"check refuses the result",
       [](AtomicFile& f) { return f.write("x") && f.commit([](platform::File) { return false; }); }, EIO,
       "disk input/output error"},
      {"a library's failure sticks",
       [](AtomicFile& f) {
         // The first reason is kept: EACCES does not replace ENOSPC. After that both write and
         // commit must refuse, since the || would let either one's success through.
         f.fail(ENOSPC);
         f.fail(EACCES);
         return f.write("x") || f.commit();
       },
       ENOSPC, "no space left on the disk"},
  };
  for (const Case& c : cases) {
    writeAll(target, "old");
    AtomicFile file(target);
    EXPECT_FALSE(c.run(file)) << c.name;
    EXPECT_EQ(file.errorCode(), c.error) << c.name;
    EXPECT_EQ(file.errorText(), c.text) << c.name;
    EXPECT_EQ(readAll(target), "old") << c.name;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"records.txt"}) << c.name;
  }
}

TEST_F(AtomicFileTest, FileSizeLimitIsAWriteFailure) {
  const std::string target = dir.file("records.txt");
  writeAll(target, "old");
  // A lowered hard limit cannot be raised again without privilege, so it is set in a child and the
  // test process keeps its own.
  int code = inChild([&] {
    // Going past the limit raises SIGXFSZ, which kills the process by default; ignored, the write
    // fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);  // as the client does at start
    rlimit lim{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return NO_LOWER_USER;
    int err = 0;
    // 20000 bytes against a limit of 4096: the beginning may still fit, so the failure can come
    // after part of the data is in the partial.
    std::string big(20000, 'x');
    return writeFileAtomically(target, big.data(), big.size(), &err) ? 0 : err;
  });
  EXPECT_EQ(code, EFBIG);
  EXPECT_EQ(readAll(target), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"records.txt"});
  EXPECT_EQ(fileErrorText(EFBIG), "the file is larger than allowed");
}

TEST_F(AtomicFileTest, ReadOnlyTargetsAreRefused) {
  // The child may run as another user, who must be able to enter and write this folder; otherwise
  // the folder would cause the EACCES and not the row's own target.
  fs::permissions(dir.path, fs::perms::all);
  fs::create_directory(dir.path / "ro");
  // Written before the folder loses its write permission, as an ordinary user could not create it
  // afterwards.
  writeAll(dir.file("ro/in-ro-folder"), "old");
  ::chmod((dir.path / "ro").c_str(), 0555);
  // The folder is writable, so a rename over this file would be allowed; the refusal has to come
  // from the mode of the file itself.
  writeAll(dir.file("read-only"), "old");
  ::chmod(dir.file("read-only").c_str(), 0444);
  for (const char* name : {"read-only", "ro/in-ro-folder", "ro/new"}) {
    const std::string target = dir.file(name);
    int code = inChild([&] {
      // Root passes permission checks, so the child gives it up first. The group goes before the
      // user, because after setuid the right to change the group is gone. A run that is not root
      // skips both calls.
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return NO_LOWER_USER;
      int err = 0;
      return writeFileAtomically(target, "new", 3, &err) ? 0 : err;
    });
    if (code == NO_LOWER_USER) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(code, EACCES) << name;
  }
  EXPECT_EQ(readAll(dir.file("read-only")), "old");
  EXPECT_EQ(modeOf(dir.file("read-only")), 0444u);
  EXPECT_EQ(readAll(dir.file("ro/in-ro-folder")), "old");
  ::chmod((dir.path / "ro").c_str(), 0755);
  // No partial stayed behind in either folder, and ro/new was not created.
  EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"read-only", "ro", "ro/in-ro-folder"}));
}

TEST(FileError, ReasonsInTheOperatorsLanguage) {
  // This test has no fixture, so it holds its own guard for the language it changes.
  const tarvo::testing::LanguageGuard language;
  struct Case {
    int lang, err;
    const char* expected;
  } cases[] = {
      {2, EACCES, "Could not write the file: /x (permission denied)"},
      {2, ENOSPC, "Could not write the file: /x (no space left on the disk)"},
      {2, EROFS, "Could not write the file: /x (read-only file system)"},
      {0, ENOSPC, "Could not write the file: /x (no queda espacio en el disco)"},
      {1, EROFS, "Could not write the file: /x（文件系统为只读）"},
      {2, 0, "Could not write the file: /x"},
  };
  for (const Case& c : cases) {
    setLanguageId(c.lang);
    // The message is kept as given and the reason alone is translated: 0 is Spanish, 1 Chinese
    // with full-width brackets, 2 English. An errno of 0 adds no brackets at all.
    EXPECT_EQ(withFileError("Could not write the file: /x", c.err), c.expected);
  }
  setLanguageId(2);
  // What has no text of ours is said as the system says it.
  EXPECT_EQ(fileErrorText(ETXTBSY), std::strerror(ETXTBSY));
}
