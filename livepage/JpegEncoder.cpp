/*
 * Compresses one frame at a time through a TurboJPEG handle that lives as long as the object,
 * writing into a vector that only grows, so each successful call overwrites the previous result.
 */
#include "livepage/JpegEncoder.h"

#include <turbojpeg.h>

namespace tarvo {

JpegEncoder::JpegEncoder(int quality) : handle_(tjInitCompress()), quality_(quality) {}

JpegEncoder::~JpegEncoder() {
  if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegEncoder::compress(const uint8_t* pixels, int width, int height, size_t step, int channels) {
  // Cleared first, so after a failed call size() is 0 even though data() may still point at older
  // bytes.
  size_ = 0;
  if (!handle_ || !pixels || width <= 0 || height <= 0 || (channels != 1 && channels != 3 && channels != 4))
    return false;
  int format = channels == 4 ? TJPF_BGRX : channels == 3 ? TJPF_BGR : TJPF_GRAY;
  int sampling = channels == 1 ? TJSAMP_GRAY : TJSAMP_420;
  // The worst case for the size, so the library never has to grow (and allocate) the buffer itself.
  unsigned long bound = tjBufSize(width, height, sampling);
  if (out_.size() < bound) out_.resize(bound);
  unsigned char* dst = out_.data();
  // Goes in as the buffer's capacity and comes back as the JPEG's actual length.
  unsigned long size = bound;
  if (tjCompress2(static_cast<tjhandle>(handle_), pixels, width, static_cast<int>(step), height, format, &dst, &size,
                  sampling, quality_, TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0)
    return false;
  size_ = size;
  return true;
}

}  // namespace tarvo
