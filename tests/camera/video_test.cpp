// The video recorder: file name, folder, temporary name until closed, and the AVI
// as ffprobe reads it back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/imgproc.hpp>

#include "livepage/VideoRecorder.h"

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

std::tm at(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

fs::path freshDir(const char* name) {
  fs::path p = fs::temp_directory_path() / ("tarvo-camera-" + std::to_string(::getpid())) / name;
  fs::remove_all(p);
  return p;
}

std::map<std::string, std::string> probe(const fs::path& file) {
  std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 '" +
                    file.string() + "' 2>&1";
  std::map<std::string, std::string> out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 256> line{};
  while (std::fgets(line.data(), line.size(), p)) {
    std::string s(line.data());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t eq = s.find('=');
    if (eq != std::string::npos) out[s.substr(0, eq)] = s.substr(eq + 1);
  }
  ::pclose(p);
  return out;
}

TEST(VideoName, FieldsCarryNoLeadingZeros) {
  EXPECT_EQ(videoFileName(at(2026, 3, 5, 7, 8, 9)), "Video-2026-3-5-7-8-9.avi");
  EXPECT_EQ(videoFileName(at(2027, 12, 31, 23, 59, 0)), "Video-2027-12-31-23-59-0.avi");
}

TEST(VideoRecorder, WritesUnderATemporaryNameUntilClosed) {
  fs::path dir = freshDir("a") / "Videos";  // missing, two levels deep
  VideoRecorder r;
  ASSERT_TRUE(r.open(dir.string(), at(2026, 3, 5, 7, 8, 9)));
  fs::path final = dir / "Video-2026-3-5-7-8-9.avi";
  EXPECT_EQ(r.finalPath(), final.string());
  cv::Mat frame(288, 352, CV_8UC3, cv::Scalar(10, 120, 200));  // an overlay frame of w x h
  for (int i = 0; i < 7; ++i) {
    cv::circle(frame, {20 + 40 * i, 144}, 15, cv::Scalar(255, 0, 255), cv::FILLED);
    r.write(frame);
  }
  r.write(cv::Mat(288, 360, CV_8UC3, cv::Scalar(0, 0, 0)));
  EXPECT_EQ(r.framesWritten(), 8);
  EXPECT_TRUE(fs::exists(r.partialPath()));
  EXPECT_FALSE(fs::exists(final));
  EXPECT_TRUE(r.close());
  EXPECT_FALSE(r.isOpen());
  EXPECT_TRUE(fs::exists(final));
  EXPECT_FALSE(fs::exists(dir / ".partial-Video-2026-3-5-7-8-9.avi"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  auto info = probe(final);
  EXPECT_EQ(info["codec_name"], "mjpeg");
  EXPECT_EQ(info["width"], "360");
  EXPECT_EQ(info["height"], "288");
  EXPECT_EQ(info["r_frame_rate"], "25/1");
  EXPECT_EQ(info["nb_read_frames"], "8");
  fs::remove_all(dir.parent_path());
}

TEST(VideoRecorder, DestroyingAnOpenRecorderFinishesTheFile) {
  fs::path dir = freshDir("b");
  fs::path final;
  {
    VideoRecorder r;
    ASSERT_TRUE(r.open(dir.string(), at(2026, 1, 2, 3, 4, 5)));
    final = r.finalPath();
    r.write(cv::Mat(288, 360, CV_8UC3, cv::Scalar(1, 2, 3)));
  }
  EXPECT_TRUE(fs::exists(final));
  EXPECT_EQ(probe(final)["nb_read_frames"], "1");
  fs::remove_all(dir);
}

TEST(VideoRecorder, FolderThatCannotBeMadeFailsToOpen) {
  fs::path dir = freshDir("c");
  fs::create_directories(dir);
  std::ofstream(dir / "plain-file") << "x";
  VideoRecorder r;
  EXPECT_FALSE(r.open((dir / "plain-file" / "sub").string(), at(2026, 1, 1, 0, 0, 0)));
  EXPECT_FALSE(r.isOpen());
  EXPECT_FALSE(r.close());
  r.write(cv::Mat(288, 360, CV_8UC3));  // nothing open: ignored
  EXPECT_EQ(r.framesWritten(), 0);
  fs::remove_all(dir);
}

}  // namespace
