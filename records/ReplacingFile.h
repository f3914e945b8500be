#pragma once
// A file written beside its target and renamed over it only once complete, so a
// failure at any point leaves whatever was at the target as it was.
#include <cstddef>
#include <string>

namespace tarvo {

class ReplacingFile {
 public:
  explicit ReplacingFile(std::string target);
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool opened() const { return !tempPath_.empty(); }
  const std::string& tempPath() const { return tempPath_; }
  // Writes every byte or fails; a failure sticks.
  bool write(const void* data, size_t size);
  // For a library that writes the temporary file by name: close our descriptor first.
  void releaseDescriptor();
  // Flushes to disk and renames over the target. False leaves the target untouched.
  // `check` may inspect the finished temporary file (descriptor open for reading) first.
  bool commit(bool (*check)(int fd) = nullptr);
  // errno text of the first failure.
  std::string error() const;

 private:
  void fail(int err);
  std::string target_;
  std::string tempPath_;
  int fd_ = -1;
  int errno_ = 0;
  bool committed_ = false;
};

}  // namespace tarvo
