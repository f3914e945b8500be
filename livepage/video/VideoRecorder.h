#pragma once
// The recording of overlay frames into a Motion-JPEG AVI file. The file is
// written as an atomic file (files/AtomicFile) and takes its final name when the
// writer is closed, or when a write fails after whole frames went in: those stay
// a readable recording, and only a recording without one leaves nothing.
#include <ctime>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "files/AtomicFile.h"
#include "livepage/video/AviWriter.h"
#include "livepage/video/JpegEncoder.h"
#include "livepage/video/RowStretch.h"

namespace tarvo {

// "Video-%d-%d-%d-%d-%d-%d.avi": year, month, day, hour, minute, second without leading zeros.
std::string videoFileName(const std::tm& t);

class VideoRecorder {
 public:
  static constexpr int WIDTH = 360;
  static constexpr int HEIGHT = 288;
  static constexpr int FPS = 25;

  VideoRecorder();
  ~VideoRecorder();  // closes (and so finishes) an open file
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Opens `dir`/videoFileName(t), creating `dir` when missing. False when the file cannot be made.
  bool open(const std::string& dir, const std::tm& t);
  bool openPath(const std::string& finalPath);
  bool isOpen() const { return fd_ != platform::NO_FILE; }
  // Writes one upright BGR, BGRx or grey frame; frames of another size are stretched to 360 x 288 first.
  // False when it could not be written: the recording is then over, its whole frames kept (keptFrames()).
  bool write(const cv::Mat& frame);
  // Finishes the file and gives it its final name. False when nothing was open or any step of
  // finishing failed; the frames already in the file are then kept as for a failed write.
  bool close();

  // errno of the failure that ended the recording or kept it from starting; 0 while none did.
  int error() const { return error_; }
  // After such a failure: the whole frames left readable under finalPath(); 0 when nothing was left.
  int keptFrames() const { return keptFrames_; }
  const std::string& finalPath() const { return finalPath_; }
  // Hidden beside the final file while it is written; empty when nothing is open.
  std::string partialPath() const;
  int framesWritten() const { return avi_.frames(); }

 private:
  void fail(int err);

  std::unique_ptr<AtomicFile> file_;
  platform::File fd_ =
      platform::NO_FILE;  // our own descriptor of the partial: the container rewrites its header in place
  int error_ = 0;
  int keptFrames_ = 0;
  std::string finalPath_;
  AviWriter avi_;
  JpegEncoder jpeg_;
  cv::Mat fitted_;
};

}  // namespace tarvo
