// The simulator's command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#include "devsim/SimDevice.h"

namespace {

// status is the exit code, or -1 if the program could not be started through popen or did not exit
// normally. out holds stdout only.
struct Output {
  int status;
  std::string out;
};

// The arguments pass through the shell, so "--fault no-such-fault" arrives as two words. Reading
// to end of file before pclose keeps the child from blocking on a full pipe.
Output run(const std::string& args) {
  std::string cmd = std::string(TARVO_DEVSIM_BIN) + " " + args + " 2>/dev/null";
  Output r{-1, {}};
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(DevsimCommandLine, HelpListsEveryFaultOnStdout) {
  Output help = run("--help");
  EXPECT_EQ(help.status, 0);
  // An empty catalogue would let the loop pass without checking anything.
  ASSERT_FALSE(tarvo::sim::faultCatalogue().empty());
  for (const auto& f : tarvo::sim::faultCatalogue()) {
    // The spaces on both sides keep a name from matching inside a longer one.
    EXPECT_NE(help.out.find(std::string("  ") + f.name + " "), std::string::npos) << f.name << " not in:\n" << help.out;
    EXPECT_NE(help.out.find(f.what), std::string::npos) << f.what;
    EXPECT_EQ(tarvo::sim::faultFromName(f.name), f.fault) << f.name;
  }
}

TEST(DevsimCommandLine, ManualPageListsEveryFault) {
  std::ifstream in(TARVO_SOURCE_DIR "/packaging/tarvo-devsim.1");
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as an empty string, so this stops the test early.
  ASSERT_FALSE(page.empty());
  for (const auto& f : tarvo::sim::faultCatalogue())
    EXPECT_NE(page.find(std::string(".B ") + f.name + "\n" + f.what + "\n"), std::string::npos) << f.name;
}

TEST(DevsimCommandLine, ReadmeNamesEveryFault) {
  std::ifstream in(TARVO_SOURCE_DIR "/README.md");
  std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t from = readme.find("Faults: ");
  ASSERT_NE(from, std::string::npos);
  // Limits the search to the paragraph after "Faults: ", so a name elsewhere does not count.
  // Without a blank line after it, substr stops at the end of the text.
  std::string list = readme.substr(from, readme.find("\n\n", from) - from);
  for (const auto& f : tarvo::sim::faultCatalogue())
    EXPECT_NE(list.find(f.name), std::string::npos) << f.name << " not in the README's list:\n" << list;
}

TEST(DevsimCommandLine, UnknownFaultOrOptionIsAUsageError) {
  for (const char* args : {"--fault no-such-fault", "--bogus"}) {
    Output r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args << ": usage goes to stderr";
  }
}

}  // namespace
