#pragma once
// A disk that really fills up: a small tmpfs mounted in a mount namespace of a child process's
// own, so nothing of it shows outside or outlives the test. Mounting needs root, as CI runs the
// suite; elsewhere the tests that need it skip and say so.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::testing {

// Why no small disk can be mounted by this process; empty when it may try.
inline std::string smallDiskSkipReason() {
  if (::geteuid() != 0)
    return "a full disk is a tmpfs this test mounts, and mounting needs root (CI runs the suite as root)";
  return {};
}
// The reason for a mount refused to root (a container without the right to mount).
inline std::string smallDiskRefusedReason() { return "this root may not mount a tmpfs here (no CAP_SYS_ADMIN)"; }

// In the calling process, which should be a child: a private mount namespace and a tmpfs of
// `bytes` on `dir`. 0, or the errno of the step that failed.
inline int mountSmallDisk(const std::string& dir, size_t bytes) {
  if (::unshare(CLONE_NEWNS) != 0) return errno;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tarvo-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return errno;
  return 0;
}

// Writes `filler` on the disk holding it until only `pages` of the disk's blocks are left free.
// 0, or the errno of the write that failed.
inline int leaveFreeBlocks(const std::string& filler, size_t pages) {
  struct statvfs v {};
  if (::statvfs(filler.substr(0, filler.rfind('/')).c_str(), &v) != 0) return errno;
  const size_t block = v.f_bsize;
  if (v.f_bavail < pages) return ENOSPC;
  size_t left = (v.f_bavail - pages) * block;
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const std::vector<char> zeros(1 << 16, 0);
  while (left > 0) {
    const ssize_t n = ::write(fd, zeros.data(), left < zeros.size() ? left : zeros.size());
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return e;
    }
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
  if (::statvfs(filler.c_str(), &v) != 0) return errno;
  return v.f_bavail == pages ? 0 : EDOM;
}

// Runs `body` in a child and brings back the plain struct it returns; a child that died gives T{}.
template <typename T>
T inChildProcess(const std::function<T()>& body) {
  int p[2];
  if (::pipe(p) != 0) return T{};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(p[0]);
    T t = body();
    ::_exit(::write(p[1], &t, sizeof t) == static_cast<ssize_t>(sizeof t) ? 0 : 1);
  }
  ::close(p[1]);
  T t{};
  if (::read(p[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t = T{};
  ::close(p[0]);
  ::waitpid(child, nullptr, 0);
  return t;
}

}  // namespace tarvo::testing
