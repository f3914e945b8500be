#pragma once
// The recording of overlay frames into a Motion-JPEG AVI file. The file is
// written under a temporary name and takes its final name only when the
// writer is closed, so no unfinished file ever carries the final name.
#include <ctime>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

struct TarvoVideoApi;

namespace tarvo {

// "Video-%d-%d-%d-%d-%d-%d.avi": year, month, day, hour, minute, second without leading zeros.
std::string videoFileName(const std::tm& t);

class VideoRecorder {
 public:
  static constexpr int WIDTH = 360;
  static constexpr int HEIGHT = 288;
  static constexpr double FPS = 25.0;

  VideoRecorder();
  ~VideoRecorder();  // closes (and so finishes) an open file
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // The encoder module, loaded on first use (null when it cannot be found or loaded).
  static const TarvoVideoApi* encoder();

  // Opens `dir`/videoFileName(t), creating `dir` when missing. False when the file cannot be made.
  bool open(const std::string& dir, const std::tm& t);
  bool openPath(const std::string& finalPath);
  bool isOpen() const;
  // Writes one BGR frame; frames of another size are scaled to 360 x 288 first.
  void write(const cv::Mat& frame);
  // Finishes the file and gives it its final name. False when nothing was open or the rename failed.
  bool close();

  const std::string& finalPath() const { return finalPath_; }
  // Hidden beside the final file; it keeps the .avi ending, which the writer insists on.
  std::string partialPath() const;
  int framesWritten() const { return frames_; }

 private:
  const TarvoVideoApi* api_ = nullptr;
  void* writer_ = nullptr;
  std::string finalPath_;
  int frames_ = 0;
  cv::Mat scaled_;
};

}  // namespace tarvo
