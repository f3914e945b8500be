/*
 * Puts OpenCV's cv::VideoWriter behind a table of plain function pointers, with the writer passed
 * around as an opaque pointer. OpenCV's exceptions are caught inside: opening then gives null,
 * writing gives false.
 */
#include "livepage/VideoModule.h"

#include <opencv2/videoio.hpp>

namespace {

// The built-in Motion-JPEG writer: it refuses a frame of the wrong size loudly instead of dropping it.
void* openWriter(const char* path, int width, int height, double fps) {
  try {
    auto* w = new cv::VideoWriter();
    w->open(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, cv::Size(width, height),
            true);
    if (w->isOpened()) return w;
    delete w;
  } catch (const cv::Exception&) {
  }
  return nullptr;
}

bool writeFrame(void* writer, const uint8_t* bgr, int width, int height, size_t step) {
  try {
    // Wraps the caller's pixels without copying them; `step` lets the rows carry padding.
    cv::Mat frame(height, width, CV_8UC3, const_cast<uint8_t*>(bgr), step);
    static_cast<cv::VideoWriter*>(writer)->write(frame);
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

void closeWriter(void* writer) {
  auto* w = static_cast<cv::VideoWriter*>(writer);
  try {
    w->release();
  } catch (const cv::Exception&) {
  }
  // Runs even when release() threw, so the writer is freed either way.
  delete w;
}

const TarvoVideoApi api{openWriter, writeFrame, closeWriter};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TarvoVideoApi* tarvo_video_api() { return &api; }
