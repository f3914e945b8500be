#pragma once
// The recording of a live page: the Video button starts and stops it, the overlay frames go into
// its file, the frame-cycle notice and the end of the link finish it. One recording at a time for
// the page's device; the panel only drives it and shows what it says.
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

namespace tarvo {

class VideoRecorder;

class RecordingSession {
 public:
  // How a recording ended: the failure to tell (empty when none) and the file it left (empty: none).
  struct Ended {
    std::string failure;
    std::string path;
    int frames = 0;
    int channel = -1;
  };
  // What a press of the Video button did.
  struct Pressed {
    bool started = false;  // false: the running recording was stopped
    bool opened = false;   // started and its file is open
    int openError = 0;     // errno when the file could not be made
    std::string folder;    // where it was to go
    Ended previous;        // the recording before, finished now when its file was still open
  };

  RecordingSession();
  ~RecordingSession();  // finishes a file still being written; nobody is left to tell of a failure
  RecordingSession(const RecordingSession&) = delete;
  RecordingSession& operator=(const RecordingSession&) = delete;

  // UI thread. Starts a recording of `channel` (0 or 1) in folder() named by now() when none runs;
  // otherwise stops it, and its file stays open until the next frame-cycle notice.
  Pressed press(int channel, const std::function<std::string()>& folder, const std::function<std::tm()>& now);
  // Receive thread: one overlay frame. A frame the file cannot take ends the recording here.
  std::optional<Ended> frame(const cv::Mat& frame);
  // Receive thread: the frame-cycle notice. Nothing while recording (the cycle goes on); otherwise
  // the file kept open since the stop is finished.
  std::optional<Ended> cycleNotice();
  // The link is down: no notice will come, the file is finished now. Nothing when none was recording.
  std::optional<Ended> linkEnded();

  bool recording() const;
  std::string finalPath() const;    // of the file being written; empty when none
  std::string partialPath() const;  // where its bytes go until it is finished

  // "Saved: <name> (<seconds> s)" for an ended recording that left a file.
  static std::string savedText(const Ended& e);
  // The length of `frames` at the file's frame rate, in the language's decimals ("9", "9.2", "9,44").
  static std::string keptSecondsText(int frames);

 private:
  static Ended finish(std::unique_ptr<VideoRecorder> w, int channel);
  static Ended failed(const VideoRecorder& w, int channel);
  static std::string failureText(const VideoRecorder& w);

  // Flag and writer change together under this lock.
  mutable std::mutex mutex_;
  bool recording_ = false;
  std::unique_ptr<VideoRecorder> writer_;
  int channel_ = -1;  // the channel writer_ records
};

}  // namespace tarvo
