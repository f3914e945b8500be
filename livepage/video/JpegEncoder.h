#pragma once
// Baseline JPEG compression of 8-bit frames (libjpeg-turbo), into a buffer kept between frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "livepage/video/RowStretch.h"

namespace tarvo {

class JpegEncoder {
 public:
  explicit JpegEncoder(int quality = 90);
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // `channels` 4 (blue-green-red-unused), 3 (blue-green-red) or 1 (grey); rows `step` bytes apart, top row first.
  // False when the library refuses the frame; the result stays valid until the next call.
  bool compress(const uint8_t* pixels, int width, int height, size_t step, int channels);
  // The same frame stretched (or narrowed) to `toWidth` at its height, as RowStretch stretches it. The
  // stretch is done on the planes the compression codes (luma at full width, the two chroma planes at half),
  // a third of the samples of a colour frame, and to the same picture within a level or two per pixel.
  // An odd width is stretched as a whole frame first.
  bool compressStretched(const uint8_t* pixels, int width, int height, size_t step, int channels, int toWidth);
  const uint8_t* data() const { return out_.data(); }
  size_t size() const { return size_; }

 private:
  bool encode(const uint8_t* const planes[3], const int strides[3], int width, int height, int sampling);

  void* handle_;
  int quality_;
  std::vector<uint8_t> out_;
  std::vector<uint8_t> planes_, stretched_;  // the frame's planes, then the same stretched
  RowStretch luma_, chroma_;
  size_t size_ = 0;
};

}  // namespace tarvo
