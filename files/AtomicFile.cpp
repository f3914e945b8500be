#include "files/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileError.h"
#include "files/PartialFiles.h"

namespace tarvo {

namespace {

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

std::string folderOf(const std::string& path, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path;
    return ".";
  }
  name = path.substr(slash + 1);
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The new name reaches the disk with its folder.
void syncFolderOf(const std::string& path) {
  std::string name;
  int dir = ::open(folderOf(path, name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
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

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) { open(); }

void AtomicFile::open() {
  if (target_.empty()) return fail(ENOENT);
  struct stat st {};
  // Through a symbolic link the file it points to is replaced, and the link stays.
  if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (int err = followLinks(target_)) return fail(err);
  }
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(errno);  // e.g. a path under a plain file
  if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
  // A read-only file stays read-only: renaming over it would bypass its permission.
  if (exists && ::access(target_.c_str(), W_OK) != 0) return fail(errno);
  std::string name;
  const std::string folder = folderOf(target_, name);
  if (name.empty()) return fail(EISDIR);
  removeStalePartialsOnce(folder);
  // In the target's folder: a rename within one file system is atomic.
  std::string partial = partialTemplate(folder, name);
  const int suffix = static_cast<int>(partial.size() - (partial.find("XXXXXX") + 6));
  int fd = ::mkostemps(partial.data(), suffix, O_CLOEXEC);
  if (fd < 0) return fail(errno);
  fd_ = fd;
  partialPath_ = partial;
  // Held until the partial is renamed or removed: the mark of a partial still being written.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  // A file system without modes (vfat) refuses this; the file is written all the same.
  ::fchmod(fd_, exists ? (st.st_mode & 07777) : (0666 & ~currentUmask()));
}

AtomicFile::~AtomicFile() {
  if (!committed_) abort();
}

void AtomicFile::fail(int err) {
  if (errno_ == 0) errno_ = err ? err : EIO;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (!opened()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::commit(bool (*check)(int fd)) {
  if (committed_) return true;
  if (!opened()) {
    abort();
    return false;
  }
  // EINVAL: a file system that cannot sync (some FUSE ones); the bytes are written all the same.
  if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
  if (errno_ == 0 && check && !check(fd_)) fail(EIO);
  if (errno_ == 0 && ::rename(partialPath_.c_str(), target_.c_str()) != 0) fail(errno);
  if (errno_ != 0) {
    abort();
    return false;
  }
  finishRenamed();
  return true;
}

void AtomicFile::finishRenamed() {
  committed_ = true;
  // The lock goes only now that the partial's name is gone; the data is already on disk.
  ::close(fd_);
  fd_ = -1;
  syncFolderOf(target_);
}

void AtomicFile::abort() {
  if (fd_ < 0) return;
  ::unlink(partialPath_.c_str());
  ::close(fd_);
  fd_ = -1;
}

bool AtomicFile::keep() {
  if (committed_) return true;
  if (fd_ < 0) return false;
  ::fsync(fd_);  // what reached the disk is kept; a failure here changes nothing of that
  if (::rename(partialPath_.c_str(), target_.c_str()) != 0) {
    fail(errno);
    abort();
    return false;
  }
  finishRenamed();
  return true;
}

std::string AtomicFile::errorText() const { return errno_ ? fileErrorText(errno_) : std::string(); }

bool writeFileAtomically(const std::string& path, const void* data, size_t size, int* err) {
  AtomicFile file(path);
  bool ok = file.opened() && file.write(data, size) && file.commit();
  if (!ok && err) *err = file.errorCode() ? file.errorCode() : EIO;
  return ok;
}

}  // namespace tarvo
