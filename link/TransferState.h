#pragma once
// The state of a connection's block transfers. A picture download and each kind of upload keep
// their own: a reply of one transfer can never move the counters or the total of another.
#include <cstdint>
#include <memory>

#include "link/Bytes.h"
#include "link/UploadSource.h"

namespace tarvo {

constexpr int32_t UPLOAD_BLOCK_SIZE = 1428;

// A picture download (11, 24, 25, 51) into the connection's assembly buffer.
struct DownloadState {
  int32_t blockCounter = 0;
  int32_t byteCount = 0;
  int32_t expectedTotal = 0;

  void reset() { *this = DownloadState{}; }
};

// The four kinds of upload, each named by its command code.
enum class UploadKind { System = 21, Script = 22, CameraParamCh1 = 9, CameraParamCh2 = 10 };

// One upload (9, 10, 21 or 22): the file being sent and how far it went.
struct UploadState {
  uint64_t ticket = 0;  // the page's upload this transfer sends (see UploadGate)
  int32_t blockCounter = 0;
  int32_t byteCount = 0;
  int32_t expectedTotal = 0;
  // The block number of the newest acknowledgement answered; the announce's is 0.
  int16_t lastAnswered = 0;
  // Shared with the page, so a new press cannot free the file of a running transfer.
  std::shared_ptr<const UploadSource> source;

  bool running() const { return source != nullptr; }
  void start(std::shared_ptr<const UploadSource> file, uint64_t forTicket = 0) {
    int64_t size = file ? file->size() : 0;
    ticket = forTicket;
    blockCounter = 1;
    byteCount = 0;
    expectedTotal = size < 0 ? 0 : size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    lastAnswered = 0;
    source = std::move(file);
  }
  void finish() { *this = UploadState{}; }
  bool allSent() const { return byteCount >= expectedTotal; }

  // True once for each block number: a repeated or older acknowledgement (a device that echoes,
  // or a flood) draws no block. Numbers are 16 bits and wrap, so "newer" is the next half of the
  // circle, as serial numbers compare.
  bool takeAcknowledgement(int16_t block) {
    auto ahead =
        static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(block) - static_cast<uint16_t>(lastAnswered)));
    if (ahead <= 0) return false;
    lastAnswered = block;
    return true;
  }

  // The next chunk: [offset, offset + length) of the file; length 0 once everything was sent.
  struct Chunk {
    int16_t block;
    int32_t offset;
    int32_t length;
  };
  Chunk takeChunk() {
    int32_t len = byteCount <= expectedTotal - UPLOAD_BLOCK_SIZE ? UPLOAD_BLOCK_SIZE : expectedTotal - byteCount;
    if (len < 0) len = 0;
    Chunk c{static_cast<int16_t>(static_cast<uint16_t>(blockCounter)), byteCount, len};
    byteCount += len;
    // A device that acknowledges forever only wraps the 16-bit block number.
    blockCounter = static_cast<int32_t>(static_cast<uint32_t>(blockCounter) + 1u);
    return c;
  }
};

// The upload codes, each with its own state on a connection.
constexpr uint32_t UPLOAD_CODES[] = {9, 10, 21, 22};
constexpr int uploadIndex(uint32_t code) {
  for (int i = 0; i < 4; ++i)
    if (UPLOAD_CODES[i] == code) return i;
  return -1;
}

}  // namespace tarvo
