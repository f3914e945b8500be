/*
 * Writes a whole buffer through a uniquely named temporary file, and converts line ends for text.
 */
#include "app/SafeFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

bool writeFileReplacing(const std::string& path, ByteView data) {
  if (path.empty()) return false;
  std::string tmp = path + ".part-XXXXXX";
  // Same directory as the target, because rename cannot cross file systems.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size) {
    ssize_t n = ::write(fd, data.data + done, data.size - done);
    // A short write is no error; the loop continues from done.
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close() comes first in the expression so the descriptor is released even after a failed write.
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    ::chmod(tmp.c_str(), 0644);
    ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

Bytes toCrLf(ByteView data) {
  Bytes out;
  out.reserve(data.size + data.size / 16);
  for (size_t i = 0; i < data.size; ++i) {
    if (data.data[i] == '\n') out.push_back('\r');
    out.push_back(data.data[i]);
  }
  return out;
}

}  // namespace tarvo
