/*
 * Sets up signals, malloc and thread priority, and restarts the program by exec. The stop function
 * is kept in one atomic that the signal handler reads.
 */
#include "platform/Process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarvo::platform {

namespace {

std::atomic<void (*)()> g_onStop{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");
void stopSignal(int) {
  if (void (*f)() = g_onStop.load()) f();
}

}  // namespace

void keepRunningAtFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

void tuneMalloc(int arenas, std::size_t mmapThreshold) {
  mallopt(M_ARENA_MAX, arenas);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(mmapThreshold));
}

void onStopRequest(void (*onStop)()) {
  // Stored before the handlers are installed, so the first signal already finds the function.
  g_onStop.store(onStop);
  std::signal(SIGINT, stopSignal);
  std::signal(SIGTERM, stopSignal);
}

// Linux keeps a nice value per thread, so the thread's own id leaves the others unchanged.
void lowerThisThreadPriority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10); }

std::string startAgain(std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // exec throws away unwritten stdio buffers, so they are flushed first.
  std::fflush(nullptr);
  ::execv("/proc/self/exe", argv.data());
  return std::strerror(errno);
}

}  // namespace tarvo::platform
