// The video recorder: file name, folder, temporary name until closed, the AVI as ffprobe and
// ffmpeg read it back (also when the writer died mid-recording), and failed writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include "../support/LanguageGuard.h"
#include "../support/SmallDisk.h"
#include "livepage/video/JpegEncoder.h"
#include "livepage/video/RecordingSession.h"
#include "livepage/video/RowStretch.h"
#include "livepage/video/VideoRecorder.h"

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

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

std::map<std::string, std::string> probe(const fs::path& file) {
  std::string text =
      run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
          "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 '" +
          file.string() + "' 2>&1");
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string s = text.substr(start, end - start);
    size_t eq = s.find('=');
    if (eq != std::string::npos) out[s.substr(0, eq)] = s.substr(eq + 1);
    start = end + 1;
  }
  return out;
}

int probeFrames(const fs::path& file) {
  auto info = probe(file);
  return info.count("nb_read_frames") ? std::stoi(info["nb_read_frames"]) : -1;
}

// What ffmpeg has to say while decoding every frame: empty when all of them decode cleanly.
std::string decodeErrors(const fs::path& file) {
  return run("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null - 2>&1");
}

// The frames ffmpeg decodes, as 360 x 288 BGR images.
std::vector<cv::Mat> decodeFrames(const fs::path& file) {
  std::string raw = run("ffmpeg -nostdin -v error -i '" + file.string() + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  std::vector<cv::Mat> frames;
  const size_t bytes = 360 * 288 * 3;
  for (size_t at = 0; at + bytes <= raw.size(); at += bytes)
    frames.push_back(cv::Mat(288, 360, CV_8UC3, raw.data() + at).clone());
  return frames;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t u32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// A recognisable frame: the colour, with a mark that moves with `i`.
cv::Mat frameNo(int i, int w = 352) {
  cv::Mat f(288, w, CV_8UC3, cv::Scalar(10, 120, 200));
  cv::circle(f, {20 + (37 * i) % 320, 144}, 15, cv::Scalar(255, 0, 255), cv::FILLED);
  return f;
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
    EXPECT_TRUE(r.write(frame));
  }
  EXPECT_TRUE(r.write(cv::Mat(288, 360, CV_8UC3, cv::Scalar(0, 0, 0))));
  EXPECT_EQ(r.framesWritten(), 8);
  const std::string partial = r.partialPath();
  EXPECT_EQ(fs::path(partial).parent_path(), dir);  // beside the final file, hidden
  EXPECT_EQ(fs::path(partial).filename().string()[0], '.');
  EXPECT_TRUE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(final));
  EXPECT_TRUE(r.close());
  EXPECT_FALSE(r.isOpen());
  EXPECT_TRUE(fs::exists(final));
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  auto info = probe(final);
  EXPECT_EQ(info["codec_name"], "mjpeg");
  EXPECT_EQ(info["width"], "360");
  EXPECT_EQ(info["height"], "288");
  EXPECT_EQ(info["r_frame_rate"], "25/1");
  EXPECT_EQ(info["nb_read_frames"], "8");
  EXPECT_EQ(decodeErrors(final), "");
  fs::remove_all(dir.parent_path());
}

// The file's own structure: RIFF sizes that match, a movie list of 00dc chunks and an idx1
// entry for each of them, key frames all.
TEST(VideoRecorder, FileIsARiffAviWithAnIndexOfEveryFrame) {
  fs::path dir = freshDir("riff");
  VideoRecorder r;
  ASSERT_TRUE(r.open(dir.string(), at(2026, 1, 1, 0, 0, 0)));
  const int n = 5;
  for (int i = 0; i < n; ++i) ASSERT_TRUE(r.write(frameNo(i)));
  ASSERT_TRUE(r.close());
  std::string b = readAll(r.finalPath());
  ASSERT_GT(b.size(), 224u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(b, 4), b.size() - 8);
  EXPECT_EQ(b.substr(8, 4), "AVI ");
  EXPECT_EQ(b.substr(108, 4), "vids");
  EXPECT_EQ(b.substr(112, 4), "MJPG");
  EXPECT_EQ(u32(b, 48), static_cast<uint32_t>(n));   // frames in the main header
  EXPECT_EQ(u32(b, 140), static_cast<uint32_t>(n));  // and in the stream's
  EXPECT_EQ(u32(b, 44) & 0x10u, 0x10u);              // "has an index"
  EXPECT_EQ(b.substr(220, 4), "movi");
  size_t idx = 220 + u32(b, 216);  // just past the movie list
  ASSERT_LT(idx + 8, b.size());
  EXPECT_EQ(b.substr(idx, 4), "idx1");
  ASSERT_EQ(u32(b, idx + 4), 16u * n);
  for (int i = 0; i < n; ++i) {
    size_t e = idx + 8 + 16 * static_cast<size_t>(i);
    size_t chunk = 220 + u32(b, e + 8);
    EXPECT_EQ(b.substr(e, 4), "00dc");
    EXPECT_EQ(u32(b, e + 4), 0x10u);
    EXPECT_EQ(b.substr(chunk, 4), "00dc");
    EXPECT_EQ(u32(b, chunk + 4), u32(b, e + 12));
    EXPECT_EQ(b.substr(chunk + 8, 2), "\xFF\xD8");  // a JPEG starts there
  }
  fs::remove_all(dir);
}

// Colour order, orientation and the fitting of a 352-wide overlay frame to 360 survive the round trip.
TEST(VideoRecorder, FramesDecodeToWhatWasWritten) {
  fs::path dir = freshDir("pixels");
  VideoRecorder r;
  ASSERT_TRUE(r.open(dir.string(), at(2026, 1, 1, 0, 0, 1)));
  cv::Mat colour(288, 352, CV_8UC3, cv::Scalar(10, 120, 200));
  colour.rowRange(0, 100) = cv::Scalar(0, 0, 0);  // dark band at the top
  cv::Mat grey(288, 352, CV_8UC1, cv::Scalar(180));
  ASSERT_TRUE(r.write(colour));
  ASSERT_TRUE(r.write(grey));
  ASSERT_TRUE(r.close());
  auto frames = decodeFrames(r.finalPath());
  ASSERT_EQ(frames.size(), 2u);
  cv::Scalar top = cv::mean(frames[0].rowRange(10, 90)), bottom = cv::mean(frames[0].rowRange(120, 280));
  cv::Scalar want(10, 120, 200);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(top[k], 0, 6) << k;
    EXPECT_NEAR(bottom[k], want[k], 6) << k;
    EXPECT_NEAR(cv::mean(frames[1])[k], 180, 4) << k;
  }
  fs::remove_all(dir);
}

// Frames of any other size are stretched over the whole 360 x 288 frame: no border anywhere.
TEST(VideoRecorder, FramesOfAnotherSizeAreFitted) {
  fs::path dir = freshDir("fit");
  VideoRecorder r;
  ASSERT_TRUE(r.open(dir.string(), at(2026, 1, 1, 0, 0, 5)));
  const cv::Size sizes[] = {{352, 288}, {356, 284}, {360, 288}, {300, 200}, {704, 576}, {2, 288}, {351, 288}};
  for (const cv::Size& size : sizes) ASSERT_TRUE(r.write(cv::Mat(size, CV_8UC3, cv::Scalar(200, 200, 200))));
  ASSERT_TRUE(r.close());
  auto frames = decodeFrames(r.finalPath());
  ASSERT_EQ(frames.size(), std::size(sizes));
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(sizes[i].width);
    cv::Mat g;
    cv::cvtColor(frames[i], g, cv::COLOR_BGR2GRAY);
    ASSERT_EQ(g.size(), cv::Size(360, 288));
    EXPECT_NEAR(cv::mean(g)[0], 200, 4);
    for (const cv::Mat& edge : {g.col(0), g.col(359), g.row(0), g.row(287)}) EXPECT_NEAR(cv::mean(edge)[0], 200, 6);
  }
  fs::remove_all(dir);
}

// The recorder's own stretch of rows to another width gives what cv::resize gives, to a level per
// sample (its weights are 256ths where cv::resize has 2048ths), for noise, where every sample counts,
// read through a view into a wider frame; one stretch serves the cases one after another.
TEST(RowStretch, MatchesBilinearResizeWithinALevel) {
  struct Case {
    int from, to;
  } cases[] = {{352, 360}, {300, 360}, {359, 360}, {361, 360}, {2, 360}, {720, 360}, {360, 352}, {5, 7}};
  cv::RNG rng(7);
  RowStretch stretch;
  for (int channels : {1, 3, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + ", channels " + std::to_string(channels));
      cv::Mat wide(288, c.from + 9, CV_8UC(channels));
      rng.fill(wide, cv::RNG::UNIFORM, 0, 256);
      cv::Mat src = wide.colRange(5, 5 + c.from), got, want;
      ASSERT_TRUE(RowStretch::takes(src));
      stretch.apply(src, c.to, got);
      cv::resize(src, want, cv::Size(c.to, src.rows), 0, 0, cv::INTER_LINEAR);
      ASSERT_EQ(got.size(), want.size());
      ASSERT_EQ(got.type(), want.type());
      cv::Mat diff;
      cv::absdiff(got.reshape(1), want.reshape(1), diff);
      double worst = 0;
      cv::minMaxLoc(diff, nullptr, &worst);
      EXPECT_LE(worst, 1);
    }
  }
}

// A frame compressed with its width changed on the compression's planes decodes to what the frame
// stretched first and compressed then decodes to: no plane shifted, swapped or cut at an odd width.
TEST(JpegEncoder, StretchedOnItsPlanesDecodesAsTheFrameStretchedFirst) {
  auto decode = [](const JpegEncoder& e) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    cv::Mat out;
    if (tjDecompressHeader3(tj, e.data(), e.size(), &w, &h, &sub, &space) == 0) {
      out.create(h, w, CV_8UC3);
      if (tjDecompress2(tj, e.data(), e.size(), out.data, w, 0, h, TJPF_BGR, 0) != 0) out.release();
    }
    tjDestroy(tj);
    return out;
  };
  auto meanError = [](const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a.reshape(1), b.reshape(1), diff);
    return cv::mean(diff)[0];
  };
  // Colour bars 6 pixels wide over a ramp, softened a little as a camera's picture is.
  cv::Mat bgr(288, 361, CV_8UC3);
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x)
      bgr.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<uint8_t>((x / 6) % 2 ? 230 : 20), static_cast<uint8_t>(y * 255 / 287),
                    static_cast<uint8_t>((x / 6) % 3 ? 40 : 250));
  cv::GaussianBlur(bgr, bgr, cv::Size(3, 3), 0);
  const struct { int from, to; } widths[] = {{352, 360}, {351, 360}, {360, 352}};
  for (int channels : {1, 3, 4}) {
    cv::Mat frame;
    if (channels == 1)
      cv::cvtColor(bgr, frame, cv::COLOR_BGR2GRAY);
    else if (channels == 4)
      cv::cvtColor(bgr, frame, cv::COLOR_BGR2BGRA);
    else
      frame = bgr;
    for (const auto& w : widths) {
      SCOPED_TRACE(std::to_string(w.from) + " -> " + std::to_string(w.to) + ", channels " + std::to_string(channels));
      cv::Mat src = frame.colRange(0, w.from), stretched, upright;
      RowStretch stretch;
      stretch.apply(src, w.to, stretched);
      JpegEncoder planes, whole;
      ASSERT_TRUE(planes.compressStretched(src.data, src.cols, src.rows, src.step, channels, w.to));
      ASSERT_TRUE(whole.compress(stretched.data, stretched.cols, stretched.rows, stretched.step, channels));
      cv::Mat got = decode(planes), want = decode(whole);
      ASSERT_EQ(got.size(), cv::Size(w.to, 288));
      if (channels == 1)
        cv::cvtColor(stretched, upright, cv::COLOR_GRAY2BGR);
      else if (channels == 4)
        cv::cvtColor(stretched, upright, cv::COLOR_BGRA2BGR);
      else
        upright = stretched;
      // Chroma averaged before the stretch rather than after is a little softer at the bars' sharp colour
      // edges (two to three levels on average here, none on a grey picture with coloured marks); a plane
      // shifted by a pixel or scaled to the wrong width is off by ten and more.
      EXPECT_LE(meanError(got, want), 3.5);
      EXPECT_LE(meanError(got, upright), meanError(want, upright) + 3.0);
    }
  }
}

// Frames it leaves to cv::resize: other depths and channel counts, and a single column.
TEST(RowStretch, TakesOnlyEightBitFramesOfOneThreeOrFourChannelsTwoPixelsWide) {
  EXPECT_TRUE(RowStretch::takes(cv::Mat(4, 2, CV_8UC1)));
  EXPECT_FALSE(RowStretch::takes(cv::Mat(4, 1, CV_8UC3)));
  EXPECT_FALSE(RowStretch::takes(cv::Mat(4, 8, CV_8UC2)));
  EXPECT_FALSE(RowStretch::takes(cv::Mat(4, 8, CV_16UC1)));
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
  EXPECT_EQ(probeFrames(final), 1);
  fs::remove_all(dir);
}

TEST(VideoRecorder, FolderThatCannotBeMadeFailsToOpen) {
  fs::path dir = freshDir("c");
  fs::create_directories(dir);
  std::ofstream(dir / "plain-file") << "x";
  VideoRecorder r;
  EXPECT_FALSE(r.open((dir / "plain-file" / "sub").string(), at(2026, 1, 1, 0, 0, 0)));
  EXPECT_EQ(r.error(), ENOTDIR);
  EXPECT_FALSE(r.openPath((dir / "plain-file").string() + "/x.avi"));  // a path under a plain file
  EXPECT_NE(r.error(), 0);
  EXPECT_FALSE(r.isOpen());
  EXPECT_FALSE(r.close());
  EXPECT_FALSE(r.write(cv::Mat(288, 360, CV_8UC3)));  // nothing open: ignored
  EXPECT_EQ(r.framesWritten(), 0);
  fs::remove_all(dir);
}

// A writer that dies at any point of writing a frame leaves a file that reads as every whole
// frame before: the file as it stands after n frames, then with the next frame's chunk cut
// anywhere (the header still counts n), then with that chunk whole.
TEST(VideoRecorder, FileLeftAtAnyPointOfAWriteReadsAsTheWholeFramesBefore) {
  fs::path dir = freshDir("cut");
  VideoRecorder r;
  ASSERT_TRUE(r.open(dir.string(), at(2026, 1, 1, 0, 0, 2)));
  const int n = 6;
  for (int i = 0; i < n; ++i) ASSERT_TRUE(r.write(frameNo(i)));
  std::string before = readAll(r.partialPath());
  ASSERT_TRUE(r.write(frameNo(n)));
  std::string after = readAll(r.partialPath());
  ASSERT_GT(after.size(), before.size() + 100);
  struct Cut {
    size_t size;
    bool newHeader;
    int frames;
  } cuts[] = {{before.size(), false, n},
              {before.size() + 4, false, n},
              {before.size() + 8, false, n},
              {(before.size() + after.size()) / 2, false, n},
              {after.size(), true, n + 1}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.size);
    std::string bytes = (c.newHeader ? after : before).substr(0, 224) + after.substr(224, c.size - 224);
    fs::path copy = dir / "copy.avi";
    std::ofstream(copy, std::ios::binary) << bytes;
    EXPECT_EQ(probeFrames(copy), c.frames);
    EXPECT_EQ(decodeErrors(copy), "");
  }
  fs::remove_all(dir);
}

// The writer's own process killed mid-recording: the partial file holds at least every frame it
// had reported written, all decodable.
TEST(VideoRecorder, KilledWriterLeavesAReadableFile) {
  fs::path dir = freshDir("kill");
  fs::create_directories(dir);
  fs::path final = dir / "Video-2026-1-1-0-0-3.avi";
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFd[0]);
    VideoRecorder r;
    if (!r.openPath(final.string())) ::_exit(2);
    for (int i = 0;; ++i) {
      if (!r.write(frameNo(i))) ::_exit(3);
      int count = r.framesWritten();
      if (::write(pipeFd[1], &count, sizeof count) != sizeof count) ::_exit(4);
    }
  }
  ::close(pipeFd[1]);
  int reported = 0, count = 0;
  while (reported < 40 && ::read(pipeFd[0], &count, sizeof count) == sizeof count) reported = count;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipeFd[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(reported, 40);
  // The partial file is all there is, hidden, under its partial name.
  std::vector<fs::path> left(fs::directory_iterator(dir), fs::directory_iterator{});
  ASSERT_EQ(left.size(), 1u);
  fs::path partial = left[0];
  EXPECT_EQ(partial.filename().string()[0], '.');
  EXPECT_FALSE(fs::exists(final));
  EXPECT_GE(probeFrames(partial), reported);
  EXPECT_EQ(decodeErrors(partial), "");
  fs::remove_all(dir);
}

// What a child recording reports back to the test.
struct Outcome {
  int written = -1;  // frames write() took before the recording ended
  int kept = -1;     // keptFrames() after it
  int error = -1;
  int closed = -1;  // close() succeeded
};

// Records up to `frames` frames into `final` until a write fails, then closes.
Outcome recordUntilFull(const std::string& final, int frames) {
  Outcome o;
  VideoRecorder r;
  if (!r.openPath(final)) return o;
  o.written = 0;
  for (int i = 0; i < frames && r.write(frameNo(i)); ++i) ++o.written;
  o.closed = r.close() ? 1 : 0;
  o.kept = r.keptFrames();
  o.error = r.error();
  return o;
}

// Runs `body` in a child and brings its result back through a pipe; a child that died gives the
// result's defaults.
template <class Result = Outcome>
Result inChild(const std::function<Result()>& body) {
  int p[2];
  if (::pipe(p) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(p[0]);
    Result o = body();
    ::_exit(::write(p[1], &o, sizeof o) == sizeof o ? 0 : 1);
  }
  ::close(p[1]);
  Result o;
  if (::read(p[0], &o, sizeof o) != sizeof o) o = Result{};
  ::close(p[0]);
  ::waitpid(child, nullptr, 0);
  return o;
}

// The kept file as a reader finds it: every frame the header counts decodes, the file ends where
// its RIFF size says, and whether it was finished with its index.
void expectKeptFile(const fs::path& file, int frames, bool indexed) {
  std::string b = readAll(file);
  ASSERT_GT(b.size(), 224u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(b, 4), b.size() - 8) << "no torn frame after the last whole one";
  EXPECT_EQ(u32(b, 48), static_cast<uint32_t>(frames));
  EXPECT_EQ((u32(b, 44) & 0x10u) != 0, indexed);
  EXPECT_EQ(probeFrames(file), frames);
  EXPECT_EQ(decodeErrors(file), "");
}

// A file-size limit met during the frames, or with only the index and final header left to write:
// the recording ends with the reason, and every whole frame stays a readable AVI under the
// recording's name. Met before the first frame, nothing is left.
TEST(VideoRecorder, FileSizeLimitKeepsTheWholeFramesUnderTheRecordingsName) {
  struct Case {
    const char* name;
    rlim_t limit;  // for the whole recording; 0: none until only the closing is left
    bool framesKept;
  } cases[] = {{"during the frames", 20000, true}, {"at the close", 0, true}, {"before the first frame", 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = freshDir("limit");
    fs::create_directories(dir);
    const fs::path final = dir / "Video-2026-1-1-0-0-4.avi";
    Outcome o = inChild<Outcome>([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      Outcome fail;
      if (c.limit) {
        rlimit l{c.limit, c.limit};
        if (::setrlimit(RLIMIT_FSIZE, &l) != 0) return fail;
        return recordUntilFull(final.string(), 200);
      }
      VideoRecorder r;
      if (!r.openPath(final.string())) return fail;
      Outcome o{0, -1, -1, -1};
      for (int i = 0; i < 200 && r.write(frameNo(i)); ++i) ++o.written;
      // Room for nothing more than the file holds already: the index cannot be written.
      rlimit l{static_cast<rlim_t>(fs::file_size(r.partialPath())), 0};
      l.rlim_max = l.rlim_cur;
      if (::setrlimit(RLIMIT_FSIZE, &l) != 0) return fail;
      o.closed = r.close() ? 1 : 0;
      o.kept = r.keptFrames();
      o.error = r.error();
      return o;
    });
    ASSERT_GE(o.written, 0) << "the child could not record";
    EXPECT_EQ(o.closed, 0);
    EXPECT_EQ(o.error, EFBIG);
    if (c.limit == 0)
      EXPECT_EQ(o.written, 200);
    else
      EXPECT_LT(o.written, 200);  // the limit ended it
    std::vector<fs::path> left(fs::directory_iterator(dir), fs::directory_iterator{});
    if (c.framesKept) {
      EXPECT_GT(o.written, 0);
      EXPECT_EQ(o.kept, o.written);
      ASSERT_EQ(left, std::vector<fs::path>{final}) << "the kept file alone, no partial";
      expectKeptFile(final, o.kept, false);
    } else {
      EXPECT_EQ(o.written, 0);
      EXPECT_EQ(o.kept, 0);
      EXPECT_TRUE(left.empty()) << "neither the final nor a partial file";
    }
    fs::remove_all(dir);
  }
}

// A disk that really fills up: a small tmpfs mounted in a mount namespace of the child's own, so
// nothing of it shows outside or outlives the test. The frames that fit stay; the child copies
// the folder out for the reading back.
TEST(VideoRecorder, FullDiskKeepsTheFramesThatFit) {
  const std::string skip = tarvo::testing::smallDiskSkipReason();
  if (!skip.empty()) GTEST_SKIP() << skip;
  fs::path dir = freshDir("tmpfs");
  const fs::path disk = dir / "disk", out = dir / "out";
  fs::create_directories(disk);
  fs::create_directories(out);
  const std::string name = "Video-2026-1-1-0-0-6.avi";
  Outcome o = inChild<Outcome>([&] {
    Outcome fail;
    if ((fail.error = tarvo::testing::mountSmallDisk(disk.string(), 96 * 1024)) != 0) return fail;
    Outcome o = recordUntilFull((disk / name).string(), 10000);
    for (auto& e : fs::directory_iterator(disk)) fs::copy(e.path(), out / e.path().filename());
    return o;
  });
  if (o.written < 0 && o.error == EPERM) GTEST_SKIP() << tarvo::testing::smallDiskRefusedReason();
  ASSERT_GE(o.written, 0) << "the child could not record: " << std::strerror(o.error);
  EXPECT_EQ(o.error, ENOSPC);
  EXPECT_GT(o.written, 3);
  EXPECT_LT(o.written, 10000);
  EXPECT_EQ(o.kept, o.written);
  std::vector<fs::path> left(fs::directory_iterator(out), fs::directory_iterator{});
  ASSERT_EQ(left, std::vector<fs::path>{out / name});
  expectKeptFile(out / name, o.kept, false);
  fs::remove_all(dir);
}

// ---- the recording session of a live page ----

std::function<std::string()> folderOf(const fs::path& dir) {
  return [dir] { return dir.string(); };
}
std::function<std::tm()> clockAt(const std::tm& t) {
  return [t] { return t; };
}

// Stop leaves the file open: the frame cycle runs to its notice, which finishes the file. Once
// finished, a later notice has nothing left to tell.
TEST(RecordingSession, StopKeepsTheFileOpenUntilTheCycleNoticeFinishesIt) {
  fs::path dir = freshDir("session-stop");
  RecordingSession s;
  RecordingSession::Pressed p = s.press(0, folderOf(dir), clockAt(at(2026, 1, 2, 3, 4, 5)));
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.opened);
  EXPECT_EQ(p.previous.path, "");
  const fs::path final = dir / "Video-2026-1-2-3-4-5.avi";
  EXPECT_EQ(s.finalPath(), final.string());
  EXPECT_TRUE(s.recording());
  EXPECT_FALSE(s.cycleNotice()) << "the cycle goes on while recording";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.frame(frameNo(i)));
  EXPECT_FALSE(s.press(0, folderOf(dir), clockAt(at(2026, 1, 2, 3, 4, 6))).started);
  EXPECT_FALSE(s.recording());
  EXPECT_EQ(s.finalPath(), final.string()) << "still open until the notice";
  EXPECT_TRUE(fs::exists(s.partialPath()));
  EXPECT_FALSE(fs::exists(final));
  std::optional<RecordingSession::Ended> e = s.cycleNotice();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->failure, "");
  EXPECT_EQ(e->path, final.string());
  EXPECT_EQ(e->frames, 3);
  EXPECT_EQ(e->channel, 0);
  EXPECT_EQ(probeFrames(final), 3);
  EXPECT_EQ(s.finalPath(), "");
  e = s.cycleNotice();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->path, "");
  EXPECT_EQ(e->failure, "");
  fs::remove_all(dir);
}

// A start pressed before the notice came finishes the stopped file first and tells it; the end
// of the link finishes the running one, once.
TEST(RecordingSession, StartBeforeTheNoticeFinishesTheStoppedFileFirst) {
  fs::path dir = freshDir("session-restart");
  RecordingSession s;
  ASSERT_TRUE(s.press(1, folderOf(dir), clockAt(at(2026, 1, 2, 3, 4, 5))).opened);
  s.frame(frameNo(0));
  s.frame(frameNo(1));
  s.press(1, folderOf(dir), clockAt(at(2026, 1, 2, 3, 4, 6)));  // stop
  RecordingSession::Pressed p = s.press(0, folderOf(dir), clockAt(at(2026, 1, 2, 3, 4, 7)));
  ASSERT_TRUE(p.opened);
  EXPECT_EQ(p.previous.path, (dir / "Video-2026-1-2-3-4-5.avi").string());
  EXPECT_EQ(p.previous.frames, 2);
  EXPECT_EQ(p.previous.channel, 1);
  EXPECT_EQ(probeFrames(p.previous.path), 2);
  s.frame(frameNo(2));
  std::optional<RecordingSession::Ended> e = s.linkEnded();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->path, (dir / "Video-2026-1-2-3-4-7.avi").string());
  EXPECT_EQ(e->frames, 1);
  EXPECT_EQ(e->channel, 0);
  EXPECT_FALSE(s.recording());
  EXPECT_FALSE(s.linkEnded()) << "nothing left to finish";
  fs::remove_all(dir);
}

TEST(RecordingSession, FolderThatCannotBeMadeStartsNothing) {
  fs::path dir = freshDir("session-folder");
  fs::create_directories(dir);
  std::ofstream(dir / "plain-file") << "x";
  RecordingSession s;
  RecordingSession::Pressed p = s.press(0, folderOf(dir / "plain-file" / "sub"), clockAt(at(2026, 1, 1, 0, 0, 0)));
  EXPECT_TRUE(p.started);
  EXPECT_FALSE(p.opened);
  EXPECT_EQ(p.openError, ENOTDIR);
  EXPECT_EQ(p.folder, (dir / "plain-file" / "sub").string());
  EXPECT_FALSE(s.recording());
  EXPECT_FALSE(s.frame(frameNo(0)));
  EXPECT_FALSE(s.linkEnded());
  fs::remove_all(dir);
}

// What the session said in a child whose file-size limit stops the recording mid-way.
struct SessionOutcome {
  int written = -1;         // frames taken before the one that failed
  int kept = -1;            // frames the failure says were kept
  int failureTold = 0;      // the failure came with a text
  int pathIsTheFinal = 0;   // and named the recording's own file
  int recordingAfter = 1;   // the session still said it was recording
  int toldAgain = 1;        // the notice or the end of the link told anything after it
  int frameAfterTaken = 1;  // a frame after the failure was taken or failed again
  int restartedOpened = 0;  // a new press then started a new file
};

// A frame the file cannot take ends the recording there: told once with the whole frames kept,
// and neither the frame-cycle notice, another frame nor the end of the link tells it again.
TEST(RecordingSession, AFrameTheFileCannotTakeEndsTheRecordingOnce) {
  fs::path dir = freshDir("session-limit");
  fs::create_directories(dir);
  const fs::path final = dir / "Video-2026-1-1-0-0-8.avi";
  SessionOutcome o = inChild<SessionOutcome>([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    SessionOutcome r;
    RecordingSession s;
    if (!s.press(0, folderOf(dir), clockAt(at(2026, 1, 1, 0, 0, 8))).opened) return r;
    rlimit l{20000, 20000};
    if (::setrlimit(RLIMIT_FSIZE, &l) != 0) return r;
    std::optional<RecordingSession::Ended> failed;
    r.written = 0;
    for (int i = 0; i < 200 && !(failed = s.frame(frameNo(i))); ++i) ++r.written;
    if (!failed) return r;
    r.kept = failed->frames;
    r.failureTold = !failed->failure.empty();
    r.pathIsTheFinal = failed->path == final.string();
    r.recordingAfter = s.recording();
    r.frameAfterTaken = s.frame(frameNo(0)).has_value();
    std::optional<RecordingSession::Ended> notice = s.cycleNotice();
    r.toldAgain = !notice || !notice->failure.empty() || !notice->path.empty() || s.linkEnded().has_value();
    r.restartedOpened = s.press(0, folderOf(dir), clockAt(at(2026, 1, 1, 0, 0, 9))).opened;
    return r;
  });
  ASSERT_GE(o.written, 0) << "the child could not record";
  EXPECT_GT(o.written, 0);
  EXPECT_LT(o.written, 200) << "the limit ended it";
  EXPECT_EQ(o.kept, o.written);
  EXPECT_TRUE(o.failureTold);
  EXPECT_TRUE(o.pathIsTheFinal);
  EXPECT_FALSE(o.recordingAfter);
  EXPECT_FALSE(o.frameAfterTaken);
  EXPECT_FALSE(o.toldAgain);
  EXPECT_TRUE(o.restartedOpened);
  expectKeptFile(final, o.kept, false);
  fs::remove_all(dir);
}

TEST(RecordingSession, KeptSecondsAreExactInEachLanguage) {
  tarvo::testing::LanguageGuard guard;
  struct Case {
    int lang;
    int frames;
    const char* text;
  } cases[] = {{2, 225, "9"}, {2, 230, "9.2"}, {2, 236, "9.44"}, {0, 236, "9,44"}, {1, 1, "0.04"}};
  for (const Case& c : cases) {
    setLanguageId(c.lang);
    EXPECT_EQ(RecordingSession::keptSecondsText(c.frames), c.text) << c.lang << " " << c.frames;
  }
}

}  // namespace
