#pragma once
// A folder of its own under the system's temporary folder, removed with what it holds, and the
// UTF-8 <-> std::filesystem conversions the platform tests name paths with.
#include <filesystem>
#include <random>
#include <string>

namespace platformtest {

inline std::string utf8Of(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
inline std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

struct TempFolder {
  std::string root, path;  // `path` is `inner` inside `root`, or `root` itself
  explicit TempFolder(const std::string& inner = "") {
    std::random_device r;
    root = utf8Of(std::filesystem::temp_directory_path() /
                  ("tarvo-platform-" + std::to_string(r()) + std::to_string(r())));
    path = inner.empty() ? root : root + "/" + inner;
    std::filesystem::create_directories(pathOf(path));
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(pathOf(root), ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace platformtest
