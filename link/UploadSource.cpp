#include "link/UploadSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvo {

namespace {

class MemoryUpload : public UploadSource {
 public:
  explicit MemoryUpload(Bytes b) : bytes_(std::move(b)) {}
  int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool read(int64_t offset, uint8_t* out, size_t length) const override {
    if (offset < 0 || static_cast<size_t>(offset) > bytes_.size() ||
        length > bytes_.size() - static_cast<size_t>(offset))
      return false;
    if (length) std::memcpy(out, bytes_.data() + offset, length);
    return true;
  }

 private:
  Bytes bytes_;
};

class FileUpload : public UploadSource {
 public:
  FileUpload(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~FileUpload() override { ::close(fd_); }
  int64_t size() const override { return size_; }
  bool read(int64_t offset, uint8_t* out, size_t length) const override {
    if (offset < 0 || offset > size_ || static_cast<int64_t>(length) > size_ - offset) return false;
    size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // cut short since it was chosen, or unreadable
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  int64_t size_;
};

}  // namespace

std::shared_ptr<const UploadSource> memoryUpload(Bytes bytes) {
  return std::make_shared<MemoryUpload>(std::move(bytes));
}

std::shared_ptr<const UploadSource> openUploadFile(const std::string& path) {
  // Non-blocking, so a FIFO given as the file does not hold the caller until a writer comes.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_shared<FileUpload>(fd, static_cast<int64_t>(st.st_size));
}

}  // namespace tarvo
