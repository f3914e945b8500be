/*
 * Carries a recording from the button press to the finished file: a press opens a VideoRecorder,
 * overlay frames go into it, and a cycle notice, the end of the link, the next press or
 * destruction closes it. Stopping only clears the flag, so frames that arrive before the file is
 * closed are still written. Flag, writer and channel are shared under one mutex; the receive-side
 * calls move the writer out under it and build their result after releasing it. finish() and
 * failed() turn a recorder into an Ended.
 */
#include "livepage/video/RecordingSession.h"

#include "app/Texts.h"
#include "files/FileError.h"
#include "files/ReadFile.h"
#include "platform/Files.h"
#include "livepage/video/VideoRecorder.h"

namespace tarvo {

RecordingSession::RecordingSession() = default;

RecordingSession::~RecordingSession() {
  std::lock_guard<std::mutex> lock(mutex_);
  writer_.reset();
}

RecordingSession::Pressed RecordingSession::press(int channel, const std::function<std::string()>& folder,
                                                  const std::function<std::tm()>& now) {
  Pressed p;
  std::lock_guard<std::mutex> lock(mutex_);
  if (recording_) {
    recording_ = false;  // the writer stays open until the next frame-cycle notice
    return p;
  }
  p.started = true;
  // A writer still open from the previous recording is finished first.
  p.previous = finish(std::move(writer_), channel_);
  // folder() and now() run only for a start, and with mutex_ held, so neither may call back into
  // this session: the mutex is not recursive.
  p.folder = folder();
  auto w = std::make_unique<VideoRecorder>();
  p.opened = w->open(p.folder, now());
  p.openError = w->error();
  // After a failed open writer_ stays null, since finish() took the old one, and recording_ stays
  // false, so the next press tries again.
  if (p.opened) {
    writer_ = std::move(w);
    recording_ = true;
    channel_ = channel;
  }
  return p;
}

std::optional<RecordingSession::Ended> RecordingSession::frame(const cv::Mat& frame) {
  std::unique_ptr<VideoRecorder> broken;
  int channel = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock: failed() runs after its release, when a press may already have set
    // another channel.
    channel = channel_;
    // write() also returns false for a frame it merely skips, an empty one for example; only a
    // recorder that has closed itself ends the recording.
    if (writer_ && !writer_->write(frame) && !writer_->isOpen()) {
      // The file could not take the frame: the recording ends here, and the cycle with it.
      recording_ = false;
      broken = std::move(writer_);
    }
  }
  if (!broken) return std::nullopt;
  return failed(*broken, channel);
}

// With no writer left, finish() gets null and the caller receives a present but empty Ended: no
// failure, no path, channel -1.
std::optional<RecordingSession::Ended> RecordingSession::cycleNotice() {
  std::unique_ptr<VideoRecorder> w;
  int channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (recording_) return std::nullopt;
    w = std::move(writer_);
    channel = channel_;
  }
  return finish(std::move(w), channel);  // closing finishes the file
}

std::optional<RecordingSession::Ended> RecordingSession::linkEnded() {
  std::unique_ptr<VideoRecorder> w;
  int channel;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was = recording_ || writer_;
    // Cleared with the writer, so the next press starts a recording instead of stopping one that
    // has no file.
    recording_ = false;
    w = std::move(writer_);
    channel = channel_;
    if (!was) return std::nullopt;
  }
  return finish(std::move(w), channel);
}

bool RecordingSession::recording() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recording_;
}

std::string RecordingSession::finalPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writer_ ? writer_->finalPath() : std::string();
}

std::string RecordingSession::partialPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writer_ ? writer_->partialPath() : std::string();
}

RecordingSession::Ended RecordingSession::finish(std::unique_ptr<VideoRecorder> w, int channel) {
  if (!w) return {};
  if (!w->isOpen()) return w->error() ? failed(*w, channel) : Ended{};
  const int frames = w->framesWritten();
  if (!w->close()) return failed(*w, channel);
  return {std::string(), w->finalPath(), frames, channel};
}

RecordingSession::Ended RecordingSession::failed(const VideoRecorder& w, int channel) {
  Ended e{failureText(w), std::string(), w.keptFrames(), channel};
  if (w.keptFrames() > 0) e.path = w.finalPath();
  return e;
}

std::string RecordingSession::failureText(const VideoRecorder& w) {
  std::string name;
  // The translations share one argument list, so each needs its %s in the same order: folder,
  // reason, seconds, name.
  const std::string folder = platform::folderOf(w.finalPath(), name);
  if (w.keptFrames() > 0) {
    // The frames that made it stay in the file under its name: the operator learns how long and where.
    return format(pickText("La grabación de video se detuvo en %s: %s; se conservan %s s en %s",
                           "录像在 %s 停止：%s；%s 秒已保存在 %s",
                           "Video recording stopped in %s: %s; %s s kept in %s"),
                  folder.c_str(), fileErrorText(w.error()).c_str(), keptSecondsText(w.keptFrames()).c_str(),
                  name.c_str());
  }
  return withFileError(format(pickText("Error al grabar el video en %s", "录像写入 %s 失败",
                                       "Video recording failed in %s"),
                              folder.c_str()),
                       w.error());
}

std::string RecordingSession::savedText(const Ended& e) {
  const std::string name = fileNameOf(e.path);
  return format(pickText("Guardado: %s (%s s)", "已保存：%s（%s 秒）", "Saved: %s (%s s)"), name.c_str(),
                keptSecondsText(e.frames).c_str());
}

// Each frame is 0.04 s at 25 a second, so two decimals say it all.
std::string RecordingSession::keptSecondsText(int frames) {
  static_assert(100 % VideoRecorder::FPS == 0, "a frame is a whole number of hundredths");
  const int whole = frames / VideoRecorder::FPS;
  // 236 frames are 9 whole seconds and 11 frames over, 11 * 4 = 44 hundredths: "9.44".
  const int hundredths = (frames % VideoRecorder::FPS) * (100 / VideoRecorder::FPS);
  const char* point = pickText(",", ".", ".");
  if (hundredths == 0) return format("%d", whole);
  if (hundredths % 10 == 0) return format("%d%s%d", whole, point, hundredths / 10);
  // Padded to two digits: 226 frames leave 4 hundredths, which must read "9.04" and not "9.4".
  return format("%d%s%02d", whole, point, hundredths);
}

}  // namespace tarvo
