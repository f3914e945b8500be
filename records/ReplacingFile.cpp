/*
 * Builds a file under a temporary name in the target's folder and puts it in place with one
 * rename. The constructor opens the temporary file, write fills it, and commit syncs, checks and
 * renames it. The first error stays in errno_ and makes later writes and commits fail, and the
 * destructor removes whatever was not committed.
 */
#include "records/ReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
  if (target_.empty()) {
    fail(ENOENT);
    return;
  }
  // A read-only file stays read-only: renaming over it would bypass its permission.
  if (::access(target_.c_str(), F_OK) == 0 && ::access(target_.c_str(), W_OK) != 0) {
    fail(errno);
    return;
  }
  // A hidden name in the target's folder: a rename within one file system is atomic.
  size_t slash = target_.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target_.substr(0, slash));
  // A bare name gives ./.tarvo-part-XXXXXX; mkstemp replaces the six X in place, so name then
  // holds the real path.
  std::string name = dir + (dir == "/" ? "" : "/") + ".tarvo-part-XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    fail(errno);
    return;
  }
  fd_ = fd;
  tempPath_ = name;
  struct stat st {};
  mode_t mode = 0644;
  // mkstemp creates the file with mode 0600 and the rename keeps it, so the old file's permission
  // bits are carried over here.
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  ::fchmod(fd_, mode);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void ReplacingFile::fail(int err) {
  if (errno_ == 0) errno_ = err ? err : EIO;
}

bool ReplacingFile::write(const void* data, size_t size) {
  if (errno_ || fd_ < 0) return false;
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

void ReplacingFile::releaseDescriptor() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ReplacingFile::commit(bool (*check)(int fd)) {
  if (errno_ || tempPath_.empty()) return false;
  if (fd_ < 0) {
    // Reopened by name after releaseDescriptor, without O_CREAT: if the temporary file has
    // vanished, commit fails instead of installing an empty one.
    fd_ = ::open(tempPath_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      fail(errno);
      return false;
    }
  }
  if (::fsync(fd_) != 0) fail(errno);
  if (!errno_ && check && !check(fd_)) fail(EIO);
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  if (errno_) return false;
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    fail(errno);
    return false;
  }
  committed_ = true;
  return true;
}

std::string ReplacingFile::error() const { return errno_ ? std::strerror(errno_) : std::string(); }

}  // namespace tarvo
