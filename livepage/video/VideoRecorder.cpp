#include "livepage/video/VideoRecorder.h"

#include <cerrno>
#include <cstdio>
#include <opencv2/imgproc.hpp>

namespace tarvo {

std::string videoFileName(const std::tm& t) {
  char name[96];
  std::snprintf(name, sizeof name, "Video-%d-%d-%d-%d-%d-%d.avi", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return name;
}

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() { close(); }

bool VideoRecorder::open(const std::string& dir, const std::tm& t) {
  // UTF-8 throughout: a folder named in any script is the same folder on every system.
  const std::string folder = dir.empty() ? std::string(".") : dir;
  const int made = platform::makeFolders(folder);
  platform::FileState st;
  if (platform::fileState(folder, st) != 0 || !st.folder) {
    error_ = made ? made : ENOTDIR;
    return false;
  }
  return openPath(folder + (folder.back() == '/' ? "" : "/") + videoFileName(t));
}

bool VideoRecorder::openPath(const std::string& path) {
  close();
  finalPath_ = path;
  error_ = 0;
  keptFrames_ = 0;
  file_ = std::make_unique<AtomicFile>(path);
  if (!file_->opened()) {
    fail(file_->errorCode());
    return false;
  }
  int err = 0;
  fd_ = platform::openForWriting(file_->partialPath(), err);
  if (fd_ == platform::NO_FILE) {
    fail(err);
    return false;
  }
  if (!avi_.start(fd_, WIDTH, HEIGHT, FPS)) {
    fail(avi_.error());
    return false;
  }
  return true;
}

std::string VideoRecorder::partialPath() const { return file_ ? file_->partialPath() : std::string(); }

void VideoRecorder::fail(int err) {
  error_ = err ? err : EIO;
  keptFrames_ = 0;
  const int kept = fd_ != platform::NO_FILE ? avi_.keptFrames() : 0;
  if (kept > 0) {
    // What the header counts is a whole recording: a full disk loses only the frame that did not
    // fit. Its torn rest goes so the file ends where the header says; left there, readers stop at
    // that end all the same.
    platform::cutTo(fd_, static_cast<int64_t>(avi_.keptSize()));
  }
  if (fd_ != platform::NO_FILE) platform::closeFile(fd_);
  fd_ = platform::NO_FILE;
  if (file_ && kept > 0 && file_->keep())
    keptFrames_ = kept;
  else if (file_)
    file_->abort();  // nothing of use in it: nothing is left behind
  file_.reset();
}

bool VideoRecorder::write(const cv::Mat& frame) {
  if (fd_ == platform::NO_FILE || frame.empty() || frame.depth() != CV_8U || frame.channels() == 2 ||
      frame.channels() > 4)
    return false;
  const cv::Mat* out = &frame;
  bool compressed;
  if (frame.rows == HEIGHT && frame.cols != WIDTH && RowStretch::takes(frame)) {
    // Frames of the file's height (the 352 x 288 overlay frame) only change width: stretched on the
    // compression's own planes, the cheapest place.
    compressed = jpeg_.compressStretched(frame.data, frame.cols, frame.rows, frame.step, frame.channels(), WIDTH);
  } else {
    // Every frame of another size is stretched to the file's.
    if (frame.cols != WIDTH || frame.rows != HEIGHT) {
      cv::resize(frame, fitted_, cv::Size(WIDTH, HEIGHT), 0, 0, cv::INTER_LINEAR);
      out = &fitted_;
    }
    compressed = jpeg_.compress(out->data, out->cols, out->rows, out->step, out->channels());
  }
  if (!compressed) return false;  // frame skipped
  if (avi_.addFrame(jpeg_.data(), jpeg_.size())) return true;
  fail(avi_.error());
  return false;
}

bool VideoRecorder::close() {
  if (fd_ == platform::NO_FILE) return false;
  if (!avi_.finish()) {
    fail(avi_.error());
    return false;
  }
  const platform::File f = fd_;
  fd_ = platform::NO_FILE;
  if (int err = platform::closeFile(f)) {
    fail(err);
    return false;
  }
  // Flushed to disk, then renamed to the final name.
  if (!file_->commit()) {
    fail(file_->errorCode());
    return false;
  }
  file_.reset();
  return true;
}

}  // namespace tarvo
