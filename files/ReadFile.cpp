#include "files/ReadFile.h"

#include <algorithm>
#include <cerrno>

#include "platform/Files.h"

namespace tarvo {

bool readRegularFile(const std::string& path, size_t limit, std::string& out, bool* whole, int* err) {
  platform::FileState st;
  int openErr = 0;
  const platform::File f = platform::openForReading(path, st, openErr);
  if (f == platform::NO_FILE) {
    if (err) *err = openErr;
    return false;
  }
  if (st.regular) {
    out.resize(limit + 1);  // one byte more tells a file of exactly `limit` bytes from a longer one
    size_t got = 0;
    platform::readAt(f, 0, out.data(), limit + 1, got);
    if (whole) *whole = got <= limit;
    out.resize(std::min(got, limit));
  } else if (err) {
    *err = st.folder ? EISDIR : EINVAL;
  }
  platform::closeFile(f);
  return st.regular;
}

}  // namespace tarvo
