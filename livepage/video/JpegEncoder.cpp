#include "livepage/video/JpegEncoder.h"

#include <turbojpeg.h>

namespace tarvo {

namespace {
// Colour at half width but every row: with rows paired (4:2:0) a thin red stroke whose edge falls
// on an odd row, as the counts at the top of an overlay frame do, loses half its colour there.
constexpr int COLOUR_SAMPLING = TJSAMP_422;
}  // namespace

JpegEncoder::JpegEncoder(int quality) : handle_(tjInitCompress()), quality_(quality) {}

JpegEncoder::~JpegEncoder() {
  if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegEncoder::compress(const uint8_t* pixels, int width, int height, size_t step, int channels) {
  size_ = 0;
  if (!handle_ || !pixels || width <= 0 || height <= 0 || (channels != 1 && channels != 3 && channels != 4))
    return false;
  int format = channels == 4 ? TJPF_BGRX : channels == 3 ? TJPF_BGR : TJPF_GRAY;
  int sampling = channels == 1 ? TJSAMP_GRAY : COLOUR_SAMPLING;
  // The worst case for the size, so the library never has to grow (and allocate) the buffer itself.
  unsigned long bound = tjBufSize(width, height, sampling);
  if (out_.size() < bound) out_.resize(bound);
  unsigned char* dst = out_.data();
  unsigned long size = bound;
  if (tjCompress2(static_cast<tjhandle>(handle_), pixels, width, static_cast<int>(step), height, format, &dst, &size,
                  sampling, quality_, TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0)
    return false;
  size_ = size;
  return true;
}

bool JpegEncoder::compressStretched(const uint8_t* pixels, int width, int height, size_t step, int channels,
                                    int toWidth) {
  size_ = 0;
  if (!handle_ || !pixels || width < 2 || height <= 0 || toWidth <= 0 ||
      (channels != 1 && channels != 3 && channels != 4))
    return false;
  if (channels == 1) {
    // Grey has its one plane already: stretched straight from the frame.
    const cv::Mat grey(height, width, CV_8UC1, const_cast<uint8_t*>(pixels), step);
    stretched_.resize(static_cast<size_t>(toWidth) * static_cast<size_t>(height));
    cv::Mat out(height, toWidth, CV_8UC1, stretched_.data());
    luma_.apply(grey, toWidth, out);
    const uint8_t* planes[3] = {stretched_.data(), nullptr, nullptr};
    const int strides[3] = {toWidth, 0, 0};
    return encode(planes, strides, toWidth, height, TJSAMP_GRAY);
  }
  // A half-width chroma plane spans its frame's width exactly only when that width is even, and
  // the stretch needs two samples of it.
  if (width % 2 || toWidth % 2 || width < 4) {
    const cv::Mat frame(height, width, CV_8UC(channels), const_cast<uint8_t*>(pixels), step);
    cv::Mat out;
    luma_.apply(frame, toWidth, out);
    return compress(out.data, out.cols, out.rows, out.step, channels);
  }
  auto tj = static_cast<tjhandle>(handle_);
  const int format = channels == 4 ? TJPF_BGRX : TJPF_BGR;
  int w[3], h[3], toW[3];
  size_t at[3], toAt[3], all = 0, toAll = 0;
  for (int c = 0; c < 3; ++c) {
    w[c] = tjPlaneWidth(c, width, COLOUR_SAMPLING);
    h[c] = tjPlaneHeight(c, height, COLOUR_SAMPLING);
    toW[c] = tjPlaneWidth(c, toWidth, COLOUR_SAMPLING);
    if (w[c] < 2 || h[c] <= 0 || toW[c] <= 0) return false;
    at[c] = all;
    toAt[c] = toAll;
    all += static_cast<size_t>(w[c]) * static_cast<size_t>(h[c]);
    toAll += static_cast<size_t>(toW[c]) * static_cast<size_t>(h[c]);
  }
  planes_.resize(all);
  stretched_.resize(toAll);
  unsigned char* src[3];
  for (int c = 0; c < 3; ++c) src[c] = planes_.data() + at[c];
  if (tjEncodeYUVPlanes(tj, pixels, width, static_cast<int>(step), height, format, src, w, COLOUR_SAMPLING,
                        TJFLAG_FASTDCT) != 0)
    return false;
  const uint8_t* dst[3];
  for (int c = 0; c < 3; ++c) {
    const cv::Mat from(h[c], w[c], CV_8UC1, src[c]);
    cv::Mat to(h[c], toW[c], CV_8UC1, stretched_.data() + toAt[c]);
    (c == 0 ? luma_ : chroma_).apply(from, toW[c], to);
    dst[c] = stretched_.data() + toAt[c];
  }
  return encode(dst, toW, toWidth, height, COLOUR_SAMPLING);
}

bool JpegEncoder::encode(const uint8_t* const planes[3], const int strides[3], int width, int height, int sampling) {
  unsigned long bound = tjBufSize(width, height, sampling);
  if (out_.size() < bound) out_.resize(bound);
  unsigned char* dst = out_.data();
  unsigned long size = bound;
  if (tjCompressFromYUVPlanes(static_cast<tjhandle>(handle_), const_cast<const unsigned char**>(planes), width, strides,
                              height, sampling, &dst, &size, quality_, TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0)
    return false;
  size_ = size;
  return true;
}

}  // namespace tarvo
