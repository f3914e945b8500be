#include "livepage/VideoRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <system_error>

#include "app/Texts.h"

namespace tarvo {

std::string videoFileName(const std::tm& t) {
  char name[96];
  std::snprintf(name, sizeof name, "Video-%d-%d-%d-%d-%d-%d.avi", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

std::string fileErrorReason(int err) {
  switch (err) {
    case ENOSPC: return pickText("No queda espacio en el disco", "磁盘空间不足", "No space left on device");
    case EDQUOT: return pickText("Cuota de disco superada", "超出磁盘配额", "Disk quota exceeded");
    case EFBIG: return pickText("Archivo demasiado grande", "文件过大", "File too large");
    case EACCES:
    case EPERM: return pickText("Permiso denegado", "权限不足", "Permission denied");
    case EROFS: return pickText("Sistema de archivos de solo lectura", "只读文件系统", "Read-only file system");
    case ENOENT: return pickText("No existe el archivo o la carpeta", "文件或文件夹不存在", "No such file or directory");
    case ENOTDIR: return pickText("No es una carpeta", "不是文件夹", "Not a directory");
    case EIO: return pickText("Error de entrada/salida", "输入/输出错误", "Input/output error");
    default: return std::strerror(err);
  }
}

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() { close(); }

bool VideoRecorder::open(const std::string& dir, const std::tm& t) {
  std::error_code ec;
  std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder)) {
    // A path that is no directory although creating it reported no error still needs a nonzero
    // code.
    error_ = ec ? ec.value() : ENOTDIR;
    return false;
  }
  return openPath((folder / videoFileName(t)).string());
}

bool VideoRecorder::openPath(const std::string& path) {
  close();
  finalPath_ = path;
  error_ = 0;
  fd_ = ::open(partialPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  if (!avi_.start(fd_, WIDTH, HEIGHT, FPS)) {
    fail(avi_.error());
    return false;
  }
  return true;
}

std::string VideoRecorder::partialPath() const {
  std::filesystem::path f(finalPath_);
  return (f.parent_path() / (".partial-" + f.filename().string())).string();
}

void VideoRecorder::fail(int err) {
  error_ = err ? err : EIO;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(partialPath().c_str());  // a recording that cannot be finished leaves nothing behind
}

bool VideoRecorder::write(const cv::Mat& frame) {
  if (fd_ < 0 || frame.empty() || frame.depth() != CV_8U || (frame.channels() != 3 && frame.channels() != 1))
    return false;
  const cv::Mat* out = &frame;
  if (frame.cols != WIDTH || frame.rows != HEIGHT) {
    cv::resize(frame, scaled_, cv::Size(WIDTH, HEIGHT), 0, 0, cv::INTER_LINEAR);
    out = &scaled_;
  }
  if (!jpeg_.compress(out->data, out->cols, out->rows, out->step, out->channels())) return false;  // frame skipped
  if (avi_.addFrame(jpeg_.data(), jpeg_.size())) return true;
  fail(avi_.error());
  return false;
}

bool VideoRecorder::close() {
  if (fd_ < 0) return false;
  if (!avi_.finish()) {
    fail(avi_.error());
    return false;
  }
  // The data is on the disk before the name says the file is complete.
  if (::fsync(fd_) != 0) {
    fail(errno);
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    fail(errno);
    return false;
  }
  if (::rename(partialPath().c_str(), finalPath_.c_str()) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

}  // namespace tarvo
