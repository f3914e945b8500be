#include "files/PartialFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

constexpr const char* PREFIX = ".tarvo-part-";
constexpr size_t PREFIX_LEN = 12;
// Enough of the target's name to tell what a partial was; the whole name stays under NAME_MAX.
constexpr size_t NAME_KEPT = 120;
// How far a recovered recording looks for a free name before it waits for the next time.
constexpr int MAX_SUFFIX = 999;

bool startsWith(const std::string& s, const char* p, size_t n) { return s.size() >= n && s.compare(0, n, p) == 0; }

int64_t nanos(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// When this process started, on the clock file times use; false when it cannot be told.
// Read afresh each time: a forked child is a process of its own.
bool processStart(int64_t& startNs) {
  FILE* f = std::fopen("/proc/self/stat", "re");
  if (!f) return false;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // Fields after the command name, which may hold spaces and parentheses: state is the 3rd,
  // the start time (clock ticks since boot) the 22nd.
  const char* p = nullptr;
  for (const char* q = buf; *q; ++q)
    if (*q == ')') p = q;
  if (!p) return false;
  unsigned long long ticks = 0;
  int field = 2;
  for (++p; *p && field < 22; ++p)
    if (*p == ' ') {
      ++field;
      if (field == 22 && std::sscanf(p + 1, "%llu", &ticks) != 1) return false;
    }
  long hz = ::sysconf(_SC_CLK_TCK);
  timespec boot{}, real{};
  if (field != 22 || hz <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &real) != 0)
    return false;
  // The tick count is cut down to whole ticks, so the start found is, if anything, earlier.
  const int64_t age = nanos(boot) - static_cast<int64_t>(ticks) * (1000000000 / hz);
  startNs = nanos(real) - age;
  return true;
}

// Gives `from` the name `to` unless that is taken; true when renamed.
bool renameNoReplace(int dfd, const char* from, const std::string& to) {
  if (::renameat2(dfd, from, dfd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it: a second link is refused just as well when the name is taken.
  if (::linkat(dfd, from, dfd, to.c_str(), 0) != 0) return false;
  ::unlinkat(dfd, from, 0);
  return true;
}

enum class Recording { NotOne, Named, Kept };

// A recording's partial holds a readable AVI up to its last whole frame (the header is rewritten
// after each one): one with frames is given its recording's name, or the first free one of
// "Video-…-2.avi", "-3" and so on when an older file has it, and is never removed.
Recording recoverRecording(int dfd, const char* name, int fd) {
  const std::string n = name;
  const size_t dash = PREFIX_LEN + 6;
  if (!startsWith(n, PREFIX, PREFIX_LEN) || n.size() <= dash || n[dash] != '-') return Recording::NotOne;
  const std::string target = n.substr(dash + 1);
  if (!startsWith(target, "Video-", 6) || target.size() < 10 || target.compare(target.size() - 4, 4, ".avi") != 0)
    return Recording::NotOne;
  unsigned char head[52];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return Recording::NotOne;
  const uint32_t frames = head[48] | head[49] << 8 | head[50] << 16 | uint32_t{head[51]} << 24;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0 || frames == 0)
    return Recording::NotOne;
  if (renameNoReplace(dfd, name, target)) return Recording::Named;
  const std::string stem = target.substr(0, target.size() - 4);
  for (int i = 2; i <= MAX_SUFFIX && errno == EEXIST; ++i)
    if (renameNoReplace(dfd, name, stem + "-" + std::to_string(i) + ".avi")) return Recording::Named;
  return Recording::Kept;  // left under its partial name for the next time
}

}  // namespace

std::string partialTemplate(const std::string& folder, const std::string& targetName) {
  return folder + (folder == "/" ? "" : "/") + PREFIX + "XXXXXX-" + targetName.substr(0, NAME_KEPT);
}

bool isPartialName(const std::string& name) {
  if (startsWith(name, PREFIX, PREFIX_LEN)) return name.size() >= PREFIX_LEN + 6;
  return startsWith(name, ".partial-Video-", 15) && name.size() > 19 && name.compare(name.size() - 4, 4, ".avi") == 0;
}

int removeStalePartials(const std::string& folder) {
  int64_t start = 0;
  if (!processStart(start)) return 0;  // without it a partial being made could look old
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  const int dfd = ::dirfd(d);
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    if (!isPartialName(e->d_name)) continue;
    int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A writer holds the lock from creation to rename; a free lock on an old file means its
    // writer is gone. The lock is kept while the name is removed.
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       nanos(st.st_mtim) < start && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale) {
      const Recording r = recoverRecording(dfd, e->d_name, fd);
      if (r == Recording::Named || (r == Recording::NotOne && ::unlinkat(dfd, e->d_name, 0) == 0)) ++removed;
    }
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

void removeStalePartialsOnce(const std::string& folder) {
  static std::mutex mutex;
  static pid_t owner = 0;
  static std::set<std::string> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (owner != ::getpid()) {
      owner = ::getpid();
      done.clear();
    }
    if (!done.insert(folder).second) return;
  }
  removeStalePartials(folder);
}

}  // namespace tarvo
