#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <system_error>
#include <filesystem>

namespace tarvo::platform {

namespace {

int fdOf(File f) { return static_cast<int>(f); }

int64_t nanos(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// The umask without setting it: umask() would change it for every thread for a moment.
mode_t currentUmask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    std::fclose(f);
  }
  return mask;
}

void fillState(const struct stat& st, FileState& out) {
  out.folder = S_ISDIR(st.st_mode);
  out.regular = S_ISREG(st.st_mode);
  out.ownerWritable = (st.st_mode & S_IWUSR) != 0;
  out.size = static_cast<int64_t>(st.st_size);
  out.mode = st.st_mode & 07777;
}

// The file a symbolic link at `path` names, hop by hop, also when that file does not exist yet
// (a dangling link): renaming onto the link itself would replace it. 0, or the errno that refuses it.
int followLinks(std::string& path) {
  constexpr int MAX_HOPS = 40;  // as the kernel allows, so a loop ends
  std::string at = path;
  for (int hop = 0;; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      // The named file is still to be made: in the link's target folder, which has to exist.
      std::string name;
      const std::string folder = folderOf(at, name);
      char* real = ::realpath(folder.c_str(), nullptr);
      if (!real) return errno;
      path = std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + name;
      std::free(real);
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      char* real = ::realpath(at.c_str(), nullptr);
      if (!real) return errno;
      path = real;
      std::free(real);
      return 0;
    }
    if (hop == MAX_HOPS) return ELOOP;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
    if (n < 0) return errno;
    if (n == 0 || static_cast<size_t>(n) >= to.size()) return n == 0 ? ENOENT : ENAMETOOLONG;
    to.resize(static_cast<size_t>(n));
    if (to[0] != '/') {
      std::string name;
      const std::string folder = folderOf(at, name);
      to.insert(0, 1, '/').insert(0, folder);
    }
    at = to;
  }
}

}  // namespace

std::string folderOf(const std::string& path, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path;
    return ".";
  }
  name = path.substr(slash + 1);
  return slash == 0 ? "/" : path.substr(0, slash);
}

int fileState(const std::string& path, FileState& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  fillState(st, out);
  return 0;
}

int mayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0 ? 0 : errno; }

int writeTarget(std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return followLinks(path);
  return 0;
}

int makeFolders(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return ec ? ec.value() : 0;
}

File createPartial(std::string& path, const FileState* replaced, int& err) {
  const int suffix = static_cast<int>(path.size() - (path.find("XXXXXX") + 6));
  int fd = ::mkostemps(path.data(), suffix, O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return NO_FILE;
  }
  // Held until the partial is renamed or removed: the mark of a partial still being written.
  ::flock(fd, LOCK_EX | LOCK_NB);
  // A file system without modes (vfat) refuses this; the file is written all the same.
  ::fchmod(fd, replaced ? replaced->mode : (0666 & ~currentUmask()));
  return fd;
}

bool takePartialMark(File f) { return ::flock(fdOf(f), LOCK_EX | LOCK_NB) == 0; }

// Openings share a file here: the partial stays open, its lock held throughout.
File lendPartial(File f) { return f; }
File reclaimPartial(File held, const std::string&, int&) { return held; }

File openForReading(const std::string& path, FileState& state, int& err) {
  // Non-blocking, so a FIFO given as the file does not hold the caller until a writer comes.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return NO_FILE;
  }
  struct stat st {};
  state = FileState{};
  if (::fstat(fd, &st) == 0) fillState(st, state);
  if (state.regular) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

File openForWriting(const std::string& path, int& err) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) err = errno;
  return fd < 0 ? NO_FILE : fd;
}

int closeFile(File f) { return ::close(fdOf(f)) == 0 ? 0 : errno; }

int readAt(File f, int64_t offset, void* out, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = ::pread(fdOf(f), static_cast<char*>(out) + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

int writeAll(File f, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fdOf(f), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int writeAt(File f, uint64_t offset, const Piece* pieces, int count, size_t& done) {
  done = 0;
  iovec iov[8];
  if (count > 8) return EINVAL;
  for (int i = 0; i < count; ++i) iov[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
  iovec* v = iov;
  while (count > 0) {
    ssize_t n = ::pwritev(fdOf(f), v, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without saying why: the disk is full.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    offset += static_cast<uint64_t>(n);
    done += static_cast<size_t>(n);
    size_t left = static_cast<size_t>(n);
    while (count > 0 && left >= v->iov_len) {
      left -= v->iov_len;
      ++v;
      --count;
    }
    if (count > 0) {
      v->iov_base = static_cast<uint8_t*>(v->iov_base) + left;
      v->iov_len -= left;
    }
  }
  return 0;
}

int64_t sizeOf(File f) { return static_cast<int64_t>(::lseek(fdOf(f), 0, SEEK_END)); }

int cutTo(File f, int64_t size) { return ::ftruncate(fdOf(f), static_cast<off_t>(size)) == 0 ? 0 : errno; }

int flushToDisk(File f) { return ::fsync(fdOf(f)) == 0 ? 0 : errno; }

void flushFolder(const std::string& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

int replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::optional<FileIdentity> identityOf(std::FILE* stream) {
  const int fd = stream ? ::fileno(stream) : -1;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

long processId() { return static_cast<long>(::getpid()); }

// Read afresh each time: a forked child is a process of its own.
bool processStartNs(int64_t& startNs) {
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

struct Folder::State {
  DIR* dir = nullptr;
  int fd = -1;
};

Folder::Folder(const std::string& path) : state_(new State) {
  state_->dir = ::opendir(path.c_str());
  if (state_->dir) state_->fd = ::dirfd(state_->dir);
}

Folder::~Folder() {
  if (state_->dir) ::closedir(state_->dir);
  delete state_;
}

bool Folder::opened() const { return state_->dir != nullptr; }

bool Folder::next(std::string& name) {
  if (!state_->dir) return false;
  dirent* e = ::readdir(state_->dir);
  if (!e) return false;
  name = e->d_name;
  return true;
}

File Folder::openAbandoned(const std::string& name, int64_t beforeNs) {
  int fd = ::openat(state_->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return NO_FILE;
  struct stat st {};
  // A writer holds the lock from creation to rename; a free lock on an old file means its
  // writer is gone. The lock is kept while the name is removed.
  const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                     nanos(st.st_mtim) < beforeNs && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (stale) return fd;
  ::close(fd);
  return NO_FILE;
}

int Folder::remove(const std::string& name) { return ::unlinkat(state_->fd, name.c_str(), 0) == 0 ? 0 : errno; }

int Folder::renameNoReplace(const std::string& from, const std::string& to) {
  const int dfd = state_->fd;
  if (::renameat2(dfd, from.c_str(), dfd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without it: a second link is refused just as well when the name is taken.
  if (::linkat(dfd, from.c_str(), dfd, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dfd, from.c_str(), 0);
  return 0;
}

bool isQuotaExceeded(int err) { return err == EDQUOT; }

}  // namespace tarvo::platform
