#pragma once
// The per-connection state of every block transfer, downloads and uploads alike.
#include <cstdint>
#include <memory>

#include "link/Bytes.h"

namespace tarvo {

constexpr int32_t UPLOAD_BLOCK_SIZE = 1428;

struct TransferState {
  int32_t blockCounter = 0;
  int32_t byteCount = 0;
  int32_t expectedTotal = 0;
  // Uploads: the file being sent. Shared with the page so a new press cannot free it mid-transfer.
  std::shared_ptr<const Bytes> source;
  int32_t chunkSize = UPLOAD_BLOCK_SIZE;

  void reset() { *this = TransferState{}; }
  void startUpload(std::shared_ptr<const Bytes> data, int32_t total) {
    blockCounter = 1;
    byteCount = 0;
    expectedTotal = total;
    source = std::move(data);
    chunkSize = UPLOAD_BLOCK_SIZE;
  }
  // The next upload chunk: [offset, offset+len) of `source`; len 0 once everything was sent.
  struct Chunk {
    int16_t block;
    int32_t offset;
    int32_t length;
  };
  Chunk takeUploadChunk() {
    int32_t len = (byteCount + chunkSize <= expectedTotal) ? chunkSize : expectedTotal - byteCount;
    if (len < 0) len = 0;
    if (source) {  // never read past the buffer, whatever the announced total says
      int64_t avail = static_cast<int64_t>(source->size()) - byteCount;
      if (avail < len) len = avail > 0 ? static_cast<int32_t>(avail) : 0;
    } else {
      len = 0;
    }
    Chunk c{static_cast<int16_t>(static_cast<uint16_t>(blockCounter)), byteCount, len};
    byteCount += len;
    blockCounter += 1;
    return c;
  }
};

}  // namespace tarvo
