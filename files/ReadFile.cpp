#include "files/ReadFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

bool readRegularFile(const std::string& path, size_t limit, std::string& out, bool* whole, int* err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (err) *err = errno;
    return false;
  }
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    out.resize(limit + 1);  // one byte more tells a file of exactly `limit` bytes from a longer one
    size_t got = 0;
    while (got < limit + 1) {
      ssize_t n = ::read(fd, out.data() + got, limit + 1 - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (whole) *whole = got <= limit;
    out.resize(std::min(got, limit));
  } else if (err) {
    *err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  ::close(fd);
  return regular;
}

}  // namespace tarvo
