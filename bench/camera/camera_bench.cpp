// Picture building against the bare chain of image-library calls it has to make, the video
// recorder against bare JPEG compressions of the same frames, and the 11 -> 24 -> 25 chain
// against the simulated device (its scenes drawn beforehand) against one measured round trip
// per block, the chain and the round trips also taking turns. Prints the ratios at the end;
// every figure comes from this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>
#include <unistd.h>

#include "devsim/SimServer.h"
#include "link/DeviceSlot.h"
#include "link/Requests.h"
#include "livepage/PictureBuilder.h"
#include "livepage/video/VideoRecorder.h"

using namespace tarvo;

namespace {

Bytes sceneFrames() {
  Bytes b(static_cast<size_t>(CAMERA_FRAME_BYTES) * 2);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  return b;
}

void BM_ChannelPicture(benchmark::State& s) {
  Bytes frames = sceneFrames();
  ChannelPicture p;
  cv::Mat shown;
  for (auto _ : s) {
    buildChannelPicture(frames, 96, 190, p);
    p.drawLeftView(shown);  // what each paint adds: the left half in colour, the right painted grey
    benchmark::DoNotOptimize(shown.data);
  }
}

// The image-library calls the client makes for a channel picture, written straight down: both
// frames scaled as grey into one view, the left half coloured and its two count lines drawn.
void BM_ChannelPictureBareChain(benchmark::State& s) {
  Bytes frames = sceneFrames();
  cv::Mat view(288, 704, CV_8UC1), left;
  for (auto _ : s) {
    cv::Mat g1(576, 960, CV_8UC1, frames.data()), g2(576, 960, CV_8UC1, frames.data() + CAMERA_FRAME_BYTES);
    cv::Mat l = view(cv::Rect(0, 0, 352, 288)), r = view(cv::Rect(352, 0, 352, 288));
    cv::resize(g1, l, l.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(g2, r, r.size(), 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(l, left, cv::COLOR_GRAY2BGR);
    cv::line(left, {0, 96}, {352, 96}, cv::Scalar(0, 255, 255), 2, cv::LINE_8);
    cv::line(left, {0, 190}, {352, 190}, cv::Scalar(255, 255, 0), 2, cv::LINE_8);
    benchmark::DoNotOptimize(left.data);
  }
}

OverlayHeader tracks() {
  OverlayHeader h;
  h.n = 6;
  h.line1Y = 96;
  h.line2Y = 190;
  for (int i = 0; i < 6; ++i) {
    TrackRecord& t = h.tracks[static_cast<size_t>(i)];
    t.direction = 1 + i % 2;
    t.boxWidth = 60;
    t.boxHeight = 50;
    t.centreX = 30.5f + 55 * i;
    t.centreY = 40.25f + 35 * i;
  }
  return h;
}

void BM_OverlayFrame(benchmark::State& s) {
  Bytes grey(352 * 288, 90);
  OverlayHeader h = tracks();
  for (auto _ : s) {
    cv::Mat f = drawOverlayFrame(grey, 352, 288, h, 12, 7);  // kept and painted upright
    benchmark::DoNotOptimize(f.data);
  }
}

void BM_OverlayFrameBareChain(benchmark::State& s) {
  Bytes grey(352 * 288, 90);
  OverlayHeader h = tracks();
  for (auto _ : s) {
    cv::Mat g(288, 352, CV_8UC1, grey.data()), f;
    cv::cvtColor(g, f, cv::COLOR_GRAY2BGR);
    cv::putText(f, "In:12", {1, 13}, cv::FONT_HERSHEY_PLAIN, 1.0, cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
    cv::putText(f, "Out:7", {1, 24}, cv::FONT_HERSHEY_PLAIN, 1.0, cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
    cv::line(f, {0, 96}, {352, 96}, cv::Scalar(0, 255, 255), 1, cv::LINE_8);
    cv::line(f, {0, 190}, {352, 190}, cv::Scalar(255, 255, 0), 1, cv::LINE_8);
    for (int i = 0; i < h.n; ++i) {
      const TrackRecord& t = h.tracks[static_cast<size_t>(i)];
      int cx = static_cast<int>(t.centreX), cy = static_cast<int>(t.centreY);
      cv::rectangle(f, {std::max(0, cx - 30), std::max(0, cy - 25)}, {cx + 30, cy + 25}, cv::Scalar(0, 255, 0), 1,
                    cv::LINE_8);
      cv::Point p1(cx, t.direction == 1 ? 278 : 10), p2(cx, cy);
      double th = std::atan2(static_cast<double>(p1.y - p2.y), 0.0), a = 15 * 3.1415926 / 180;
      cv::line(f, p1, p2, cv::Scalar(255, 0, 255), 1, cv::LINE_4);
      cv::line(f, p2, {static_cast<int>(cx + 17 * std::cos(th + a)), static_cast<int>(cy + 17 * std::sin(th + a))},
               cv::Scalar(255, 0, 255), 1, cv::LINE_4);
      cv::line(f, p2, {static_cast<int>(cx + 17 * std::cos(th - a)), static_cast<int>(cy + 17 * std::sin(th - a))},
               cv::Scalar(255, 0, 255), 1, cv::LINE_4);
    }
    benchmark::DoNotOptimize(f.data);
  }
}

// ---- recording ----

// Overlay frames as the client builds them from the simulated scene, a few different ones.
std::vector<cv::Mat> overlayFrames() {
  Bytes scene = sceneFrames();
  cv::Mat big(576, 960, CV_8UC1, scene.data()), small;
  std::vector<cv::Mat> frames;
  OverlayHeader h = tracks();
  for (int i = 0; i < 8; ++i) {
    cv::resize(big(cv::Rect(i * 8, 0, 900, 576)), small, cv::Size(352, 288), 0, 0, cv::INTER_AREA);
    cv::Mat f;
    drawOverlayFrame(ByteView(small.data, small.total()), 352, 288, h, i, 7 - i, f, 4);  // as the page keeps it
    frames.push_back(f);
  }
  return frames;
}

// A recorder writing into a folder of its own for one benchmark, removed at the end.
struct BenchRecording {
  std::string dir;
  std::tm t{};
  VideoRecorder r;
  BenchRecording(benchmark::State& s, const char* name, int day)
      : dir("/tmp/tarvo-bench-" + std::string(name) + "-" + std::to_string(::getpid())) {
    t.tm_year = 126;
    t.tm_mday = day;
    if (!r.open(dir, t)) s.SkipWithError("cannot open the video file");
  }
  ~BenchRecording() {
    r.close();
    std::filesystem::remove_all(dir);
  }
  // After 100 s of video a new file, untimed, so a long run does not fill the disk.
  void startAfresh(benchmark::State& s) {
    if (r.framesWritten() < 2500) return;
    s.PauseTiming();
    r.close();
    std::filesystem::remove_all(dir);
    r.open(dir, t);
    s.ResumeTiming();
  }
};

// The recorder taking frames as the receive thread hands them over: fitted to 360 x 288,
// compressed, put in the file with its header rewritten.
void BM_RecorderWrite(benchmark::State& s) {
  std::vector<cv::Mat> frames = overlayFrames();
  BenchRecording rec(s, "video", 1);
  VideoRecorder& r = rec.r;
  size_t i = 0;
  for (auto _ : s) {
    if (!r.write(frames[i++ % frames.size()])) s.SkipWithError("write failed");
    rec.startAfresh(s);
  }
  s.counters["fps"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}

// A bare loop of libjpeg-turbo compressions of the same frames at the file's size, with the
// recorder's settings.
void BM_JpegBareLoop(benchmark::State& s) {
  std::vector<cv::Mat> frames = overlayFrames();
  // The bare loop compresses what the file holds: the frames already stretched to 360 x 288.
  for (cv::Mat& f : frames) cv::resize(f, f, cv::Size(360, 288), 0, 0, cv::INTER_LINEAR);
  tjhandle tj = tjInitCompress();
  std::vector<unsigned char> out(tjBufSize(360, 288, TJSAMP_422));
  size_t i = 0;
  for (auto _ : s) {
    const cv::Mat& f = frames[i++ % frames.size()];
    unsigned char* dst = out.data();
    unsigned long size = out.size();
    tjCompress2(tj, f.data, f.cols, static_cast<int>(f.step), f.rows, TJPF_BGRX, &dst, &size, TJSAMP_422, 90,
                TJFLAG_NOREALLOC | TJFLAG_FASTDCT);
    benchmark::DoNotOptimize(size);
  }
  tjDestroy(tj);
  s.counters["fps"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}

double threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

// The two above taking turns frame by frame, each timed on the thread's CPU clock (the recorder's
// writes included), so a change in the machine's speed during the run falls on both alike.
void BM_RecorderAgainstBareLoop(benchmark::State& s) {
  std::vector<cv::Mat> frames = overlayFrames(), fitted;
  for (const cv::Mat& f : frames) {
    cv::Mat g;
    cv::resize(f, g, cv::Size(360, 288), 0, 0, cv::INTER_LINEAR);
    fitted.push_back(g);
  }
  BenchRecording rec(s, "turns", 3);
  VideoRecorder& r = rec.r;
  tjhandle tj = tjInitCompress();
  std::vector<unsigned char> out(tjBufSize(360, 288, TJSAMP_422));
  double recorderNs = 0, bareNs = 0;
  size_t i = 0;
  for (auto _ : s) {
    const size_t k = i++ % frames.size();
    double t0 = threadCpuNs();
    if (!r.write(frames[k])) s.SkipWithError("write failed");
    double t1 = threadCpuNs();
    unsigned char* dst = out.data();
    unsigned long size = out.size();
    const cv::Mat& f = fitted[k];
    tjCompress2(tj, f.data, f.cols, static_cast<int>(f.step), f.rows, TJPF_BGRX, &dst, &size, TJSAMP_422, 90,
                TJFLAG_NOREALLOC | TJFLAG_FASTDCT);
    benchmark::DoNotOptimize(size);
    bareNs += threadCpuNs() - t1;
    recorderNs += t1 - t0;
    rec.startAfresh(s);
  }
  tjDestroy(tj);
  const double n = static_cast<double>(s.iterations());
  s.counters["recorder_us"] = recorderNs / n / 1e3;
  s.counters["bare_us"] = bareNs / n / 1e3;
  s.counters["ratio"] = bareNs > 0 ? recorderNs / bareNs : -1;
}

// What the client does for each overlay frame while recording, the link and painting aside:
// the frame drawn and written.
void BM_RecordingFrame(benchmark::State& s) {
  Bytes scene = sceneFrames();
  cv::Mat big(576, 960, CV_8UC1, scene.data()), grey;
  cv::resize(big, grey, cv::Size(352, 288), 0, 0, cv::INTER_AREA);
  OverlayHeader h = tracks();
  BenchRecording rec(s, "frame", 2);
  VideoRecorder& r = rec.r;
  int n = 0;
  cv::Mat f;  // reused, as the page reuses the frame shown before
  for (auto _ : s) {
    drawOverlayFrame(ByteView(grey.data, grey.total()), 352, 288, h, n++, 3, f, 4);
    if (!r.write(f)) s.SkipWithError("write failed");
    rec.startAfresh(s);
  }
}

// ---- against the simulated device ----

struct Signal {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
  void raise() {
    std::lock_guard<std::mutex> l(m);
    ++count;
    cv.notify_all();
  }
  bool waitPast(int n) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return count > n; });
  }
  int now() {
    std::lock_guard<std::mutex> l(m);
    return count;
  }
};

// Builds what the live page builds, so the chain time includes it.
struct BenchCamera : CameraSink {
  Signal chainDone, status;
  void onChannelPicture(int, ByteView f, const ImageInfo& i) override {
    benchmark::DoNotOptimize(buildChannelPicture(f, i.line1Y, i.line2Y).grey.data);
  }
  void onAuxImage(int which, int, ByteView g, int w, int h) override {
    benchmark::DoNotOptimize(buildAuxImage(g, w, h).data);
    if (which == 2) chainDone.raise();
  }
  void onCameraParamStatus(const CameraParamStatus&) override { status.raise(); }
};

struct BenchPage : NullDevicePage {
  BenchCamera cam;
  CameraSink& camera() override { return cam; }
};

struct NoWindow : MainWindowSink {
  void addDevicePage(int) override {}
  void removeDevicePage(int, int) override {}
};

struct Device {
  NoWindow window;
  sim::SimServer server;
  std::shared_ptr<sim::SimDevice> device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{3});
  std::shared_ptr<BenchPage> page = std::make_shared<BenchPage>();
  std::unique_ptr<SlotTable> table;
  int blocks = 0;  // request-to-head plus data blocks of one 11 -> 24 -> 25 chain

  Device() {
    Timings t;
    t.firstPictureDelayMs = 60000;  // no picture requests of its own while measuring
    t.socketPollMs = 10;
    table = std::make_unique<SlotTable>(window, t);
    {
      // Each scene drawn once and then served from memory: the chain's figure is the client's and the link's.
      std::lock_guard<std::mutex> l(device->mutex);
      device->camera.repeatAfter = 4;
    }
    uint16_t port = server.addDevice("127.0.0.1", 0, device);
    auto keep = page;
    table->openDeviceSlot("127.0.0.1", port, [keep](int) { return keep; });
    while (table->slot(0).connected.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::mutex> l(device->mutex);
    const sim::CameraSim& c = device->camera;
    auto count = [&](size_t bytes) { return 1 + static_cast<int>((bytes + c.blockSize - 1) / c.blockSize); };
    size_t aux = static_cast<size_t>(c.auxWidth) * c.auxHeight;
    blocks = count(static_cast<size_t>(CAMERA_FRAME_BYTES) * 2) + 2 * count(aux);
  }
  ~Device() {
    table.reset();
    server.stop();
  }
};

Device& device() {
  static Device d;
  return d;
}

void BM_RoundTrip(benchmark::State& s) {
  Device& d = device();
  for (auto _ : s) {
    int before = d.page->cam.status.now();
    requestCameraParamStatus(d.table->slot(0));
    if (!d.page->cam.status.waitPast(before)) s.SkipWithError("no reply 28");
  }
}

void BM_PictureChain(benchmark::State& s) {
  Device& d = device();
  for (int warm = 0; warm < 4; ++warm) {  // every scene drawn before the clock runs
    int before = d.page->cam.chainDone.now();
    requestPicture(d.table->slot(0), CMD_CHANNEL_PICTURE, 0);
    d.page->cam.chainDone.waitPast(before);
  }
  for (auto _ : s) {
    int before = d.page->cam.chainDone.now();
    requestPicture(d.table->slot(0), CMD_CHANNEL_PICTURE, 0);
    if (!d.page->cam.chainDone.waitPast(before)) s.SkipWithError("chain did not complete");
  }
  s.counters["blocks"] = d.blocks;
}

double wallNs() {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The two above taking turns: one chain, then ROUND_TRIPS round trips, each turn its own ratio,
// so a change in the machine's load falls on both alike. The figure is the median turn's.
constexpr int ROUND_TRIPS = 16;
std::vector<double> g_chainTurns;  // chain / (blocks x mean round trip) of each turn

void BM_ChainAgainstRoundTrips(benchmark::State& s) {
  Device& d = device();
  for (int warm = 0; warm < 4; ++warm) {
    int before = d.page->cam.chainDone.now();
    requestPicture(d.table->slot(0), CMD_CHANNEL_PICTURE, 0);
    d.page->cam.chainDone.waitPast(before);
  }
  double chainNs = 0, tripNs = 0;
  g_chainTurns.clear();
  for (auto _ : s) {
    int before = d.page->cam.chainDone.now();
    double t0 = wallNs();
    requestPicture(d.table->slot(0), CMD_CHANNEL_PICTURE, 0);
    if (!d.page->cam.chainDone.waitPast(before)) s.SkipWithError("chain did not complete");
    double t1 = wallNs();
    for (int k = 0; k < ROUND_TRIPS; ++k) {
      int seen = d.page->cam.status.now();
      requestCameraParamStatus(d.table->slot(0));
      if (!d.page->cam.status.waitPast(seen)) s.SkipWithError("no reply 28");
    }
    double t2 = wallNs();
    chainNs += t1 - t0;
    tripNs += t2 - t1;
    g_chainTurns.push_back((t1 - t0) / (d.blocks * (t2 - t1) / ROUND_TRIPS));
  }
  const double n = static_cast<double>(s.iterations());
  s.counters["chain_ms"] = chainNs / n / 1e6;
  s.counters["round_trip_us"] = tripNs / n / ROUND_TRIPS / 1e3;
  s.counters["blocks"] = d.blocks;
}

BENCHMARK(BM_ChannelPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChannelPictureBareChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayFrameBareChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecorderWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JpegBareLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecorderAgainstBareLoop)->Unit(benchmark::kMicrosecond)->MinTime(5);
BENCHMARK(BM_RecordingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PictureChain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChainAgainstRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// Keeps each benchmark's time per iteration for the ratios.
struct Collect : benchmark::ConsoleReporter {
  std::map<std::string, double> ns, cpuNs;
  std::map<std::string, benchmark::UserCounters> counters;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations > 0) {
        counters[r.benchmark_name()] = r.counters;
        ns[r.benchmark_name()] = r.GetAdjustedRealTime() * unitScale(r.time_unit);
        cpuNs[r.benchmark_name()] = r.GetAdjustedCPUTime() * unitScale(r.time_unit);
      }
    ConsoleReporter::ReportRuns(runs);
  }
  static double unitScale(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kSecond:
        return 1e9;
      default:
        return 1;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // One thread: the library's thread pool otherwise decides the figures (wake-ups and spinning)
  // more than the work does. TARVO_BENCH_THREADS overrides it.
  const char* threads = std::getenv("TARVO_BENCH_THREADS");
  cv::setNumThreads(threads ? std::atoi(threads) : 1);
  Collect c;
  benchmark::RunSpecifiedBenchmarks(&c);
  auto ratio = [&](const char* a, const char* b) {
    auto x = c.ns.find(a), y = c.ns.find(b);
    return (x == c.ns.end() || y == c.ns.end() || y->second <= 0) ? -1.0 : x->second / y->second;
  };
  std::printf("\nchannel picture / bare chain: %.3f (goal <= 1.3)\n",
              ratio("BM_ChannelPicture", "BM_ChannelPictureBareChain"));
  std::printf("overlay frame / bare chain:   %.3f (goal <= 1.3)\n",
              ratio("BM_OverlayFrame", "BM_OverlayFrameBareChain"));
  auto cpu = [&](const char* a) {
    auto x = c.cpuNs.find(a);
    return x == c.cpuNs.end() ? -1.0 : x->second;
  };
  if (cpu("BM_RecorderWrite") > 0 && cpu("BM_JpegBareLoop") > 0) {
    std::
        printf("recorder: %.0f frames/s, %.3f ms CPU per frame; bare libjpeg-turbo %.3f ms; ratio %.3f (goal <= 1.2)\n",
               1e9 / c.ns["BM_RecorderWrite"], cpu("BM_RecorderWrite") / 1e6, cpu("BM_JpegBareLoop") / 1e6,
               cpu("BM_RecorderWrite") / cpu("BM_JpegBareLoop"));
  }
  auto turns = c.counters.find("BM_RecorderAgainstBareLoop/min_time:5.000");
  if (turns != c.counters.end())
    std::printf(
        "taking turns frame by frame: recorder %.3f ms, bare libjpeg-turbo %.3f ms CPU per frame; ratio %.3f "
        "(goal <= 1.2)\n",
        turns->second["recorder_us"].value / 1e3, turns->second["bare_us"].value / 1e3, turns->second["ratio"].value);
  if (cpu("BM_RecordingFrame") > 0)
    std::printf("overlay frame drawn and recorded: %.3f ms CPU per frame (goal for the client <= 1 ms)\n",
                cpu("BM_RecordingFrame") / 1e6);
  auto chain = c.ns.find("BM_PictureChain/real_time"), rt = c.ns.find("BM_RoundTrip/real_time");
  if (chain != c.ns.end() && rt != c.ns.end()) {
    int blocks = device().blocks;
    std::printf(
        "11->24->25 chain: %.2f ms, %d blocks, round trip %.1f us, chain / (blocks x round trip): %.3f "
        "(one after the other)\n",
        chain->second / 1e6, blocks, rt->second / 1e3, chain->second / (blocks * rt->second));
  }
  if (!g_chainTurns.empty()) {
    std::vector<double> t = g_chainTurns;
    std::sort(t.begin(), t.end());
    std::printf(
        "taking turns, a chain then %d round trips, %zu turns: chain / (blocks x round trip) median %.3f, "
        "quartiles %.3f .. %.3f (goal <= 1.3)\n",
        ROUND_TRIPS, t.size(), t[t.size() / 2], t[t.size() / 4], t[t.size() * 3 / 4]);
  }
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    char load[64] = {};
    if (std::fgets(load, sizeof load, f)) std::printf("load average at the end: %s", load);
    std::fclose(f);
  }
  benchmark::Shutdown();
  return 0;
}
