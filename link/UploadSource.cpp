#include "link/UploadSource.h"

#include <cstring>

#include "platform/Files.h"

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
  FileUpload(platform::File f, int64_t size) : file_(f), size_(size) {}
  ~FileUpload() override { platform::closeFile(file_); }
  int64_t size() const override { return size_; }
  bool read(int64_t offset, uint8_t* out, size_t length) const override {
    if (offset < 0 || offset > size_ || static_cast<int64_t>(length) > size_ - offset) return false;
    size_t got = 0;
    // Fewer bytes: cut short since it was chosen; an error: unreadable.
    return platform::readAt(file_, offset, out, length, got) == 0 && got == length;
  }

 private:
  platform::File file_;
  int64_t size_;
};

}  // namespace

std::shared_ptr<const UploadSource> memoryUpload(Bytes bytes) {
  return std::make_shared<MemoryUpload>(std::move(bytes));
}

std::shared_ptr<const UploadSource> openUploadFile(const std::string& path) {
  // Opened without waiting, so a FIFO given as the file does not hold the caller until a writer comes.
  platform::FileState st;
  int err = 0;
  const platform::File f = platform::openForReading(path, st, err);
  if (f == platform::NO_FILE) return nullptr;
  if (!st.regular) {
    platform::closeFile(f);
    return nullptr;
  }
  return std::make_shared<FileUpload>(f, st.size);
}

}  // namespace tarvo
