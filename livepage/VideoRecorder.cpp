#include "livepage/VideoRecorder.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <system_error>

#include "livepage/VideoModule.h"

namespace tarvo {

std::string videoFileName(const std::tm& t) {
  char name[96];
  std::snprintf(name, sizeof name, "Video-%d-%d-%d-%d-%d-%d.avi", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

namespace {

const TarvoVideoApi* loadEncoder() {
  // By name (the executable's run path names the build's module folder; a sanitizer's own dlopen
  // does not see that path), then beside the executable (installed), then the build's folder.
  void* lib = dlopen(TARVO_VIDEO_MODULE, RTLD_NOW | RTLD_LOCAL);
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!lib && !ec) lib = dlopen((exe.parent_path() / TARVO_VIDEO_MODULE).c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef TARVO_BUILD_MODULE_DIR
  if (!lib) lib = dlopen(TARVO_BUILD_MODULE_DIR "/" TARVO_VIDEO_MODULE, RTLD_NOW | RTLD_LOCAL);
#endif
  if (!lib) {
    std::fprintf(stderr, "video encoder not available: %s\n", dlerror());
    return nullptr;
  }
  // Kept loaded for the process's life: unloading codec libraries is not worth the risk.
  auto get = reinterpret_cast<const TarvoVideoApi* (*)()>(dlsym(lib, TARVO_VIDEO_API_SYMBOL));
  return get ? get() : nullptr;
}

}  // namespace

const TarvoVideoApi* VideoRecorder::encoder() {
  static const TarvoVideoApi* api = loadEncoder();
  return api;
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
  api_ = encoder();
  writer_ = api_ ? api_->open(partialPath().c_str(), WIDTH, HEIGHT, FPS) : nullptr;
  if (!writer_) {
    std::error_code ec;
    std::filesystem::remove(partialPath(), ec);
    return false;
  }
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
  if (api_->write(writer_, out->data, out->cols, out->rows, out->step)) ++frames_;
}

bool VideoRecorder::close() {
  if (!writer_) return false;
  api_->close(writer_);
  writer_ = nullptr;
  std::error_code ec;
  std::filesystem::rename(partialPath(), finalPath_, ec);
  return !ec;
}

}  // namespace tarvo
