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
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

constexpr const char* PREFIX = ".tarvo-part-";
constexpr size_t PREFIX_LEN = 12;
// Enough of the target's name to tell what a partial was; the whole name stays under NAME_MAX.
constexpr size_t NAME_KEPT = 120;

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

std::mutex g_recoveriesLock;
std::vector<PartialRecovery>& recoveries() {
  static std::vector<PartialRecovery> all;
  return all;
}

std::vector<PartialRecovery> registeredRecoveries() {
  std::lock_guard<std::mutex> lock(g_recoveriesLock);
  return recoveries();
}

// The name a partial of this version was made for: what follows ".tarvo-part-XXXXXX-".
std::string targetOf(const std::string& name) {
  const size_t dash = PREFIX_LEN + 6;
  if (!startsWith(name, PREFIX, PREFIX_LEN) || name.size() <= dash || name[dash] != '-') return {};
  return name.substr(dash + 1);
}

Recovered recover(int dfd, const char* name, int fd) {
  const std::string target = targetOf(name);
  if (target.empty()) return Recovered::NotOne;  // an earlier version's partial is only removed
  for (const PartialRecovery& r : registeredRecoveries()) {
    const Recovered what = r.recover(dfd, name, target, fd);
    if (what != Recovered::NotOne) return what;
  }
  return Recovered::NotOne;
}

}  // namespace

bool renameNoReplace(int dfd, const char* from, const std::string& to) {
  if (::renameat2(dfd, from, dfd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it: a second link is refused just as well when the name is taken.
  if (::linkat(dfd, from, dfd, to.c_str(), 0) != 0) return false;
  ::unlinkat(dfd, from, 0);
  return true;
}

void addPartialRecovery(PartialRecovery r) {
  std::lock_guard<std::mutex> lock(g_recoveriesLock);
  for (const PartialRecovery& known : recoveries())
    if (known.recover == r.recover) return;
  recoveries().push_back(r);
}

std::string partialTemplate(const std::string& folder, const std::string& targetName) {
  return folder + (folder == "/" ? "" : "/") + PREFIX + "XXXXXX-" + targetName.substr(0, NAME_KEPT);
}

bool isPartialName(const std::string& name) {
  if (startsWith(name, PREFIX, PREFIX_LEN)) return name.size() >= PREFIX_LEN + 6;
  for (const PartialRecovery& r : registeredRecoveries())
    if (r.olderName && r.olderName(name)) return true;
  return false;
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
      const Recovered r = recover(dfd, e->d_name, fd);
      if (r == Recovered::Named || (r == Recovered::NotOne && ::unlinkat(dfd, e->d_name, 0) == 0)) ++removed;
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
