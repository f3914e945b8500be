#pragma once
// Baseline JPEG compression of 8-bit frames (libjpeg-turbo), into a buffer kept between frames.
#include <cstddef>
#include <cstdint>
#include <vector>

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
  const uint8_t* data() const { return out_.data(); }
  size_t size() const { return size_; }

 private:
  void* handle_;
  int quality_;
  std::vector<uint8_t> out_;
  size_t size_ = 0;
};

}  // namespace tarvo
