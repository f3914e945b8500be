#include "livepage/VideoRecorder.h"

#include <cstdio>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <system_error>

namespace tarvo {

std::string videoFileName(const std::tm& t) {
  char name[96];
  std::snprintf(name, sizeof name, "Video-%d-%d-%d-%d-%d-%d.avi", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() { close(); }

bool VideoRecorder::open(const std::string& dir, const std::tm& t) {
  std::error_code ec;
  std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return false;
  return openPath((folder / videoFileName(t)).string());
}

bool VideoRecorder::openPath(const std::string& path) {
  close();
  finalPath_ = path;
  frames_ = 0;
  auto w = std::make_unique<cv::VideoWriter>();
  // The built-in Motion-JPEG writer: it refuses a frame of the wrong size loudly instead of dropping it.
  try {
    w->open(partialPath(), cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), FPS,
            cv::Size(WIDTH, HEIGHT), true);
  } catch (const cv::Exception&) {
    return false;
  }
  if (!w->isOpened()) {
    std::error_code ec;
    std::filesystem::remove(partialPath(), ec);
    return false;
  }
  writer_ = std::move(w);
  return true;
}

std::string VideoRecorder::partialPath() const {
  std::filesystem::path f(finalPath_);
  return (f.parent_path() / (".partial-" + f.filename().string())).string();
}

bool VideoRecorder::isOpen() const { return writer_ != nullptr; }

void VideoRecorder::write(const cv::Mat& frame) {
  if (!writer_ || frame.empty() || frame.type() != CV_8UC3) return;
  const cv::Mat* out = &frame;
  if (frame.cols != WIDTH || frame.rows != HEIGHT) {
    cv::resize(frame, scaled_, cv::Size(WIDTH, HEIGHT), 0, 0, cv::INTER_LINEAR);
    out = &scaled_;
  }
  try {
    writer_->write(*out);
    ++frames_;
  } catch (const cv::Exception&) {
  }
}

bool VideoRecorder::close() {
  if (!writer_) return false;
  writer_->release();
  writer_.reset();
  std::error_code ec;
  std::filesystem::rename(partialPath(), finalPath_, ec);
  return !ec;
}

}  // namespace tarvo
