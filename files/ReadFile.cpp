#include "files/ReadFile.h"

#include <algorithm>
#include <cerrno>

#include "platform/Files.h"

namespace tarvo {

namespace {
// Opens `path` and hands a regular file to `read`; false, with why in `err`, for anything else.
template <class Read>
bool readOpened(const std::string& path, int* err, Read read) {
  platform::FileState st;
  int openErr = 0;
  const platform::File f = platform::openForReading(path, st, openErr);
  if (f == platform::NO_FILE) {
    if (err) *err = openErr;
    return false;
  }
  if (st.regular)
    read(f);
  else if (err)
    *err = st.folder ? EISDIR : EINVAL;
  platform::closeFile(f);
  return st.regular;
}
}  // namespace

bool readRegularFile(const std::string& path, size_t limit, std::string& out, bool* whole, int* err) {
  return readOpened(path, err, [&](platform::File f) {
    out.resize(limit + 1);  // one byte more tells a file of exactly `limit` bytes from a longer one
    size_t got = 0;
    platform::readAt(f, 0, out.data(), limit + 1, got);
    if (whole) *whole = got <= limit;
    out.resize(std::min(got, limit));
  });
}

bool readWholeFile(const std::string& path, std::string& out, int* err) {
  out.clear();
  return readOpened(path, err, [&](platform::File f) {
    char buf[1 << 16];
    size_t got = 0;
    for (int64_t at = 0; platform::readAt(f, at, buf, sizeof buf, got) == 0 && got > 0; at += static_cast<int64_t>(got))
      out.append(buf, got);
  });
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

std::string besideFile(const std::string& path, const std::string& name) {
  std::string file;
  const std::string folder = platform::folderOf(path, file);
  // folderOf answers "." for a bare name, which parent_path() leaves empty.
  if (folder == "." && file == path) return name;
  return inFolder(folder, name);
}

std::string fileNameOf(const std::string& path) {
  std::string name;
  platform::folderOf(path, name);
  return name;
}

}  // namespace tarvo
