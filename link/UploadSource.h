#pragma once
// The file an upload sends. Its bytes are read when each block goes out, so a file of any size
// costs one block of memory, and pressing the button reads nothing on the UI thread.
#include <cstdint>
#include <memory>
#include <string>

#include "link/Bytes.h"

namespace tarvo {

class UploadSource {
 public:
  virtual ~UploadSource() = default;
  virtual int64_t size() const = 0;
  // Copies [offset, offset + length) into `out`; false when those bytes can no longer be had
  // (the file was cut short or a read failed).
  virtual bool read(int64_t offset, uint8_t* out, size_t length) const = 0;
};

// Bytes already in memory (small files, tests).
std::shared_ptr<const UploadSource> memoryUpload(Bytes bytes);
// A regular file, kept open from here on and read block by block; null when it cannot be
// opened or is not a regular file (a FIFO or a device would block or never end).
std::shared_ptr<const UploadSource> openUploadFile(const std::string& path);

}  // namespace tarvo
