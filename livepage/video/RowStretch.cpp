#include "livepage/video/RowStretch.h"

#include <cmath>

namespace tarvo {

namespace {

// Samples per block: a fixed count, so even -O2 makes vector code of a block.
constexpr size_t BLOCK = 16;

// left * (256 - w) + right * w + 128, written as left * 256 + (right - left) * w + 128: one product, and
// the sum lies in 0..65408, so it comes out right in 16-bit lanes even where the product wraps.
inline uint8_t weigh(uint8_t left, uint8_t right, uint16_t w) {
  return static_cast<uint8_t>(static_cast<uint16_t>((left << 8) + (right - left) * w + 128) >> 8);
}

// `right` is `left` a pixel on.
inline void weighBlock(const uint8_t* __restrict left, const uint8_t* __restrict right, const uint16_t* __restrict w,
                       uint8_t* __restrict out) {
  for (size_t k = 0; k < BLOCK; ++k) out[k] = weigh(left[k], right[k], w[k]);
}

void weighRun(const uint8_t* left, const uint8_t* right, const uint16_t* w, size_t n, uint8_t* out) {
  if (n < BLOCK) {
    for (size_t k = 0; k < n; ++k) out[k] = weigh(left[k], right[k], w[k]);
    return;
  }
  size_t k = 0;
  for (; k + BLOCK <= n; k += BLOCK) weighBlock(left + k, right + k, w + k, out + k);
  // The last block ends with the run and overlaps the one before: the same samples get the same values.
  if (k < n) weighBlock(left + n - BLOCK, right + n - BLOCK, w + n - BLOCK, out + n - BLOCK);
}

}  // namespace

bool RowStretch::takes(const cv::Mat& src) {
  return src.depth() == CV_8U && src.dims == 2 && src.cols >= 2 &&
         (src.channels() == 1 || src.channels() == 3 || src.channels() == 4);
}

void RowStretch::prepare(int from, int to, int channels) {
  from_ = from;
  to_ = to;
  channels_ = channels;
  const auto cn = static_cast<size_t>(channels);
  runs_.clear();
  right_.assign(static_cast<size_t>(to) * cn, 0);
  // Pixel centres lined up as cv::resize lines them up, with its single-precision fractions.
  const double scale = 1.0 / (static_cast<double>(to) / from);
  int shift = 0;
  for (int x = 0; x < to; ++x) {
    float f = static_cast<float>((x + 0.5) * scale - 0.5);
    int sx = static_cast<int>(std::floor(f));
    f -= static_cast<float>(sx);
    if (sx < 0) sx = 0, f = 0;
    if (sx >= from - 1) sx = from - 2, f = 1;  // past the last centre: the last pixel alone
    const auto at = static_cast<size_t>(x) * cn;
    if (runs_.empty() || sx - x != shift) runs_.push_back({at, 0, static_cast<size_t>(sx) * cn});
    shift = sx - x;
    runs_.back().samples += cn;
    const auto w = static_cast<uint16_t>(std::lround(f * 256));
    for (size_t k = 0; k < cn; ++k) right_[at + k] = w;
  }
}

void RowStretch::apply(const cv::Mat& src, int width, cv::Mat& dst) {
  const int cn = src.channels();
  if (src.cols != from_ || width != to_ || cn != channels_) prepare(src.cols, width, cn);
  dst.create(src.rows, width, src.type());
  for (int y = 0; y < src.rows; ++y) {
    const uint8_t* in = src.ptr<uint8_t>(y);
    uint8_t* out = dst.ptr<uint8_t>(y);
    for (const Run& r : runs_)
      weighRun(in + r.in, in + r.in + static_cast<size_t>(cn), right_.data() + r.out, r.samples, out + r.out);
  }
}

}  // namespace tarvo
