// The client's restart: this program runs again with the same command line. On Linux the new
// program takes this process's place and finishes the test itself; on Windows it starts beside
// this one, which waits for its verdict. Its own binary: the run again runs this test alone.
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace tarvo::platform;

namespace {

constexpr const char* VERDICT = "TARVO_RESTART_VERDICT";  // where the second run writes what it found
constexpr const char* GIVEN = "TARVO_RESTART_ARGS";       // the first run's arguments, one after the other

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += a + '\x1f';
  return out;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(Restart, RunsAgainWithTheSameCommandLine) {
  std::vector<std::string> args = ::testing::internal::GetArgvs();
  if (const char* verdict = std::getenv(VERDICT)) {
    // The second run.
    const char* given = std::getenv(GIVEN);
    ASSERT_NE(given, nullptr);
    // Written beside and renamed, so the first run never reads half of it.
    const std::string partial = std::string(verdict) + ".partial";
    std::ofstream(partial, std::ios::binary) << (joined(args) == given ? "same" : "differs: " + joined(args));
    ASSERT_EQ(replaceFile(partial, verdict), 0);
    EXPECT_EQ(joined(args), given);
    return;
  }
  const fs::path verdict =
      fs::temp_directory_path() / ("tarvo-restart-" + std::to_string(std::random_device{}()) + ".txt");
  fs::remove(verdict);
  setEnvironment(VERDICT, verdict.string());
  setEnvironment(GIVEN, joined(args));
  const std::string failed = startAgain(args);
  setEnvironment(VERDICT, std::nullopt);
  ASSERT_EQ(failed, "");
  // Only where the second run starts beside this one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (readAll(verdict).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readAll(verdict), "same");
  std::error_code ignored;
  fs::remove(verdict, ignored);
}
