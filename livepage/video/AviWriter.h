#pragma once
// A Motion-JPEG AVI (RIFF 'AVI ', one 'vids' stream, idx1 index) written onto an open file.
// Container only: the frames come already compressed.
//
// The header is rewritten after every frame, so a file whose writer died at any point reads as
// a valid AVI holding every whole frame written before; the idx1 index goes in when it is finished.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Files.h"

namespace tarvo {

class AviWriter {
 public:
  // Starts the file on `f` (empty; the caller keeps and closes it).
  // False when the header could not be written; error() tells why.
  bool start(platform::File f, int width, int height, int fps);
  // One compressed frame as a chunk of the movie list. False when it could not be written whole.
  bool addFrame(const uint8_t* jpeg, size_t size);
  // Appends the index and writes the final header. False when either could not be written.
  bool finish();

  int frames() const { return static_cast<int>(index_.size()); }
  // errno of the first failed write (0 while none has failed); after a failure nothing more is written.
  int error() const { return error_; }
  // Bytes of the file as the header describes it: what a reader takes as the whole file.
  uint64_t size() const { return end_; }
  // What the file holds for a reader as it stands, also after a failure: the whole frames the
  // header last written counts, and the bytes up to the end of the last of them (the index too
  // once it is counted). 0 frames when a failed rewrite may have left the header torn.
  int keptFrames() const { return keptFrames_; }
  uint64_t keptSize() const { return keptSize_; }

 private:
  struct Entry {
    uint32_t offset, size;
  };
  bool writeAt(uint64_t offset, const void* a, size_t na, const void* b = nullptr, size_t nb = 0,
               const void* c = nullptr, size_t nc = 0, size_t* done = nullptr);
  bool writeHeader();

  platform::File file_ = platform::NO_FILE;
  int width_ = 0, height_ = 0, fps_ = 25;
  int error_ = 0;
  bool indexed_ = false;
  uint32_t largest_ = 0;
  uint64_t end_ = 0;  // end of the last whole chunk
  int keptFrames_ = 0;
  uint64_t keptSize_ = 0;
  std::vector<Entry> index_;
};

}  // namespace tarvo
