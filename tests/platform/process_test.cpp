// The platform room's processes and libraries: the state file's replace and libpq's loading.
#include "platform/Library.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace tarvo::platform;

namespace {

struct Folder {
  fs::path path;
  Folder() {
    // The random number keeps test programs running at the same time out of each other's folders.
    path = fs::temp_directory_path() / ("tarvo-platform-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing; an exception leaving a
    // destructor would end the program.
    fs::remove_all(path, ignored);
  }
};

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller renames it. Binary mode keeps "\n" one byte on Windows.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// u8string yields UTF-8 on every system, but as char8_t in C++20, so the bytes are copied into a
// plain string.
std::string utf8(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
std::string got(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(Process, RenameReplacesAFileAlreadyThere) {
  Folder f;
  // In a folder named in Chinese: the names go to the system in its own encoding.
  const fs::path dir = f.path / fs::path(u8"状态");
  fs::create_directories(dir);
  const fs::path tmp = dir / "state.tmp", state = dir / "state";
  put(state, "old\n");
  put(tmp, "new\n");
  ASSERT_TRUE(renameReplacing(utf8(tmp), utf8(state)));
  EXPECT_EQ(got(state), "new\n");
  EXPECT_FALSE(fs::exists(tmp));
  // The second round replaces a file that itself arrived by a rename.
  put(tmp, "newer\n");
  ASSERT_TRUE(renameReplacing(utf8(tmp), utf8(state)));
  EXPECT_EQ(got(state), "newer\n");
}

TEST(Process, RenameOfAMissingFileFails) {
  Folder f;
  // Cleared first, so ENOENT below cannot be left over from an earlier call.
  errno = 0;
  EXPECT_FALSE(renameReplacing(utf8(f.path / "none"), utf8(f.path / "state")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs::exists(f.path / "state"));
}

TEST(Library, LibpqLoadsAndHasItsFunctions) {
  std::string failure;
  void* pq = loadLibrary(libraryFile("pq", 5), failure);
  ASSERT_NE(pq, nullptr) << failure;
  EXPECT_TRUE(failure.empty());
  EXPECT_NE(librarySymbol(pq, "PQconnectdb"), nullptr);
  EXPECT_NE(librarySymbol(pq, "PQsetSingleRowMode"), nullptr);
  // A name the library lacks gives null, which a caller can test for.
  EXPECT_EQ(librarySymbol(pq, "PQnoSuchFunction"), nullptr);
}

TEST(Library, MissingLibraryIsNamedInTheFailure) {
  std::string failure;
  const std::string file = libraryFile("tarvo-none", 3);
  // rfind from position 0 matches only at the start, so whatever follows the name may differ by
  // system.
  EXPECT_EQ(file.rfind("libtarvo-none", 0), 0u) << file;
  EXPECT_EQ(loadLibrary(file, failure), nullptr);
  EXPECT_NE(failure.find("libtarvo-none"), std::string::npos) << failure;
}
