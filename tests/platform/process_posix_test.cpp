// The platform room's process set-up as Linux has it: the signals behind a stop request and a
// file-size limit.
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<int> g_stops{0};
void countStop() { ++g_stops; }
}  // namespace

TEST(ProcessPosix, InterruptAndTerminateAskForAStop) {
  tarvo::platform::onStopRequest(countStop);
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(g_stops.load(), 1);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(g_stops.load(), 2) << "the program is still here to count it";
}

TEST(ProcessPosix, FileSizeLimitSignalIsIgnored) {
  tarvo::platform::keepRunningAtFileSizeLimit();
  ASSERT_EQ(std::raise(SIGXFSZ), 0);  // would end the test program by default
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

TEST(ProcessPosix, LowerPriorityIsNiceTen) {
  const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  int lowered = 0;
  std::thread([&] {
    tarvo::platform::lowerThisThreadPriority();
    lowered = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  }).join();
  EXPECT_GE(lowered, 10) << "nice 10, or the niceness the test already ran with";
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before) << "the calling thread alone";
}
