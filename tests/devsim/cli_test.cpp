// The simulator's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devsim/SimDevice.h"

namespace {

// status is the exit code, or -1 if the program could not be started through popen or did not exit
// normally. out holds stdout only.
struct Output {
  int status;
  std::string out;
};

Output runCommand(const std::string& cmd) {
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

// What the simulator writes on stdout, and its exit status.
Output run(const std::string& args) { return runCommand(std::string(TARVO_DEVSIM_BIN) + " " + args + " 2>/dev/null"); }

// What the simulator writes on stderr, and its exit status. A simulator that took the options and
// listens is ended by `timeout` (status 124).
Output runForErrors(const std::string& args) {
  return runCommand("timeout 10 " + std::string(TARVO_DEVSIM_BIN) + " " + args + " 2>&1 >/dev/null");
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

TEST(DevsimCommandLine, EveryBadValueExitsTwoAndSaysWhatIsWrong) {
  struct Case {
    const char* args;
    const char* message;  // the first line on stderr
  };
  const Case cases[] = {
      {"--device 127.0.0.1:abc --seed xyz", "--device: port \"abc\" is not a whole number from 0 to 65535"},
      {"--device 127.0.0.1:", "--device: port \"\" is not a whole number from 0 to 65535"},
      {"--device 127.0.0.1:65536", "--device: port \"65536\" is not a whole number from 0 to 65535"},
      {"--device 127.0.0.1:-1", "--device: port \"-1\" is not a whole number from 0 to 65535"},
      {"--device 127.0.0.1:90x", "--device: port \"90x\" is not a whole number from 0 to 65535"},
      {"--device localhost:9011", "--device: \"localhost\" is not an IPv4 address such as 127.0.0.1"},
      {"--device 127.0.0.256", "--device: \"127.0.0.256\" is not an IPv4 address such as 127.0.0.1"},
      {"--seed xyz", "--seed: seed \"xyz\" is not a whole number from 0 to 4294967295"},
      {"--seed -1", "--seed: seed \"-1\" is not a whole number from 0 to 4294967295"},
      {"--seed 4294967296", "--seed: seed \"4294967296\" is not a whole number from 0 to 4294967295"},
      {"--seed ' 7'", "--seed: seed \" 7\" is not a whole number from 0 to 4294967295"},
      {"--fault silence:x", "--fault: count \"x\" is not a whole number from 0 to 2147483647"},
      {"--fault silence:-2", "--fault: count \"-2\" is not a whole number from 0 to 2147483647"},
      {"--fault no-such-fault", "--fault: no fault is called \"no-such-fault\""},
      {"--random-faults 42", "--random-faults: \"42\" is not SEED:PERIOD_MS"},
      {"--random-faults x:100", "--random-faults: seed \"x\" is not a whole number from 0 to 4294967295"},
      {"--random-faults 42:0", "--random-faults: period \"0\" is not a whole number from 1 to 2147483647"},
      {"--random-faults 42:2s", "--random-faults: period \"2s\" is not a whole number from 1 to 2147483647"},
      {"--link-rate 1MB", "--link-rate: rate \"1MB\" is not a whole number from 0 to 1000000000000"},
      {"--link-rate -5", "--link-rate: rate \"-5\" is not a whole number from 0 to 1000000000000"},
      {"--link-delay 60001", "--link-delay: delay \"60001\" is not a whole number from 0 to 60000"},
      {"--device 127.0.0.1:0 --link-delay", "--link-delay needs a value"},
      {"--records long", "--records: \"long\" is none of default, short, max, empty"},
      {"--state-file /nonexistent-folder/sim.state",
       "--state-file: cannot write \"/nonexistent-folder/sim.state\": No such file or directory"},
      {"--state-file ''", "--state-file: the path is empty"},
      {"--device 127.0.0.1:0 --seed", "--seed needs a value"},
      {"--bogus", "unknown option \"--bogus\""},
      {"--device 127.0.0.1:0 --mac 00-1a-2b-3c-4d", "--mac: \"00-1a-2b-3c-4d\" is not a MAC such as 00-1a-2b-3c-4d-5e"},
      {"--mac 00-1a-2b-3c-4d-5g", "--mac: \"00-1a-2b-3c-4d-5g\" is not a MAC such as 00-1a-2b-3c-4d-5e"},
      {"--device-id 0123456789abcdef0123456789abcdef",
       "--device-id: \"0123456789abcdef0123456789abcdef\" is longer than 31 bytes"},
      {"--records-file /nonexistent-folder/log.bin",
       "--records-file: \"/nonexistent-folder/log.bin\" is no record log (whole 36-byte records, at most 174762)"},
      {"--device 127.0.0.1:0 --mac", "--mac needs a value"},
      {"--mac 00-1a-2b-3c-4d-5e --device 127.0.0.1:0",
       "--mac, --device-id and --records-file belong to the --device before them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Output r = runForErrors(c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("tarvo-devsim: ") + c.message);
    EXPECT_NE(r.out.find("usage: tarvo-devsim"), std::string::npos) << r.out;
  }
}

// Good values of every option still start the devices, each listening where it says.
TEST(DevsimCommandLine, GoodValuesOfEveryOptionStartTheDevices) {
  auto dir = std::filesystem::temp_directory_path() / ("devsim-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string state = (dir / "sim.state").string();
  const std::string log = (dir / "log.bin").string();
  { std::ofstream(log, std::ios::binary).write(std::string(36 * 2, '\0').data(), 36 * 2); }
  // The link options before the first --device are for both; the one after the second, for it alone.
  std::vector<std::string> args = {TARVO_DEVSIM_BIN,
                                   "--link-rate",
                                   "1000000",
                                   "--link-delay",
                                   "5",
                                   "--device",
                                   "127.0.0.1:0",
                                   "--mac",
                                   "00-1a-2b-3c-4d-5e",
                                   "--device-id",
                                   "BUS-17",
                                   "--records-file",
                                   log,
                                   "--device",
                                   "127.0.0.2:0",
                                   "--link-rate",
                                   "0",
                                   "--seed",
                                   "4294967295",
                                   "--fault",
                                   "trickle:2",
                                   "--fault",
                                   "crawl:0",
                                   "--records",
                                   "short",
                                   "--random-faults",
                                   "3:60000",
                                   "--state-file",
                                   state};
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::count(printed.begin(), printed.end(), '\n') < 2 && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    printed.append(buf, static_cast<size_t>(n));
  }
  const std::pair<const char*, const char*> devices[] = {{"127.0.0.1", ", link 1000000 bytes/s, 5 ms\n"},
                                                         {"127.0.0.2", ", link 0 bytes/s, 5 ms\n"}};
  for (const auto& [address, link] : devices) {
    SCOPED_TRACE(address);
    size_t at = printed.find(std::string("listening on ") + address + ":");
    ASSERT_NE(at, std::string::npos) << printed;
    size_t comma = printed.find(',', at);
    ASSERT_NE(comma, std::string::npos) << printed;
    EXPECT_EQ(printed.substr(comma, std::strlen(link)), link) << printed;
    int port = std::atoi(printed.c_str() + at + std::strlen("listening on ") + std::strlen(address) + 1);
    EXPECT_GT(port, 0);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << "port " << port;
    ::close(fd);
  }
  EXPECT_TRUE(std::filesystem::exists(state));
  ::kill(pid, SIGTERM);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  ::close(out[0]);
  std::filesystem::remove_all(dir);
}

}  // namespace
