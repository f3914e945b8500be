// The depot window's figures.
//  1. Sixteen simulated devices holding 10,000 records each, downloaded to text files at
//     once by one batch. Timed in turns, round after round, so that a change of the machine's
//     load falls on every case alike:
//       - on loopback, against the floor any download meets: the same bytes written to sixteen
//         files at once, each put on disk by its own fsync. Goal: the batch <= 1.3 x the floor.
//       - on a depot's link (the simulator's 1 MB/s and 5 ms each way), against the slowest of
//         the same sixteen downloaded one at a time. Goal: the batch <= 1.2 x that download.
//     Beside them, once each: the text writer alone and the bytes alone, one file and sixteen.
//  2. The table with sixteen rows in the real main window (the program's own polling
//     periods): the UI thread's CPU with the window open less with it closed, over the
//     same length of time, and the longest UI stall while it is open, taken with the
//     soak's stall monitor (a 5 ms timer). Goals: under 1 % of a core, no stall over 16 ms.
//
//   fleet_bench [--benchmark_...] [--table-seconds N]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/StallMonitor.h"
#include "app/Texts.h"
#include "devsim/SimServer.h"
#include "fleet/ui/CAllDevices.h"
#include "fleet/ui/FleetTableModel.h"
#include "fleet/RecordBatch.h"
#include "link/Requests.h"
#include "records/TextRecordWriter.h"
#include "../BenchLoad.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int DEVICES = 16;
constexpr size_t RECORDS = 10000;

// A depot's link as the simulator gives it.
constexpr sim::LinkShape DEPOT_LINK{1000000, 5};

std::string address(int i, bool depot = false) { return "127.0.0." + std::to_string((depot ? 90 : 60) + i); }

struct NoWindow : MainWindowSink {
  void addDevicePage(int) override {}
  void removeDevicePage(int, int) override {}
};

// Sixteen devices and their slots, each slot told its record count once.
struct Depot {
  sim::SimServer server;
  NoWindow window;
  std::unique_ptr<SlotTable> table;
  QTemporaryDir dir;
  bool slow;

  explicit Depot(sim::LinkShape link = {}) : slow(link.on()) {
    Timings t;
    t.timeoutMs = 30000;  // nothing polls: the silent links stay up
    t.firstPictureDelayMs = 600000;
    table = std::make_unique<SlotTable>(window, t);
    std::vector<CountRecord> log = sim::scenarioRecords("max");
    log.resize(RECORDS);
    for (int i = 0; i < DEVICES; ++i) {
      auto d = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
      {
        std::lock_guard<std::mutex> l(d->mutex);
        d->records.deviceCount = &d->recordCount;
        d->records.setLog(log);
      }
      uint16_t port = server.addDevice(address(i, slow), 0, d, link);
      table->openDeviceSlot(address(i, slow), port, [](int) { return std::make_shared<NullDevicePage>(); });
    }
    for (int i = 0; i < DEVICES; ++i) {
      DeviceSlot& s = table->slot(i);
      while (s.connected.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      requestRecordCount(s);
      while (s.recordNum.load() != static_cast<int32_t>(RECORDS))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Wall time of one batch over `chosen`, from the press to the last file written.
  double download(const std::vector<int>& chosen) {
    std::time_t now = std::time(nullptr);
    std::tm at{};
    localtime_r(&now, &at);
    RecordBatch batch(dir.path().toStdString(), 0, 0, at);
    std::vector<RecordBatch::Target> targets;
    for (int i : chosen) targets.push_back({i, address(i, slow), &table->slot(i), true});
    auto t0 = Clock::now();
    batch.start(targets);
    while (!batch.finished()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (batch.summary().written != static_cast<int>(chosen.size())) std::fprintf(stderr, "a download failed\n");
    return s;
  }
};

Depot* g_depot = nullptr;      // loopback
Depot* g_slowDepot = nullptr;  // a depot's link
std::vector<double> g_bareOne, g_bareSixteen;
std::vector<double> g_diskOne[2], g_diskSixteen[2];  // [0] each file flushed, [1] one flush for all
// The cases timed in turns, one of each a round.
std::vector<double> g_turnFloor, g_turnLoopbackBatch, g_turnLoopbackSingle, g_turnDepotBatch, g_turnDepotSingle;
std::vector<std::string> g_turnLoads;  // /proc/loadavg's first figure at the start of each round

std::vector<int> everyDevice() {
  std::vector<int> all;
  for (int i = 0; i < DEVICES; ++i) all.push_back(i);
  return all;
}

double slowestSingle(Depot& d) {
  double slowest = 0;
  for (int i = 0; i < DEVICES; ++i) slowest = std::max(slowest, d.download({i}));
  return slowest;
}

double diskFloor(int threads, bool oneFlush);

// The reply payload each simulated device sends: its first RECORDS records.
Bytes devicePayload() {
  std::vector<CountRecord> log = sim::scenarioRecords("max");
  log.resize(RECORDS);
  Bytes payload;
  for (const CountRecord& r : log) {
    Bytes b = r.encode();
    payload.insert(payload.end(), b.begin(), b.end());
  }
  return payload;
}

// Baseline: the text writer alone, the same sixteen files from sixteen threads at once, no link.
void BM_SixteenBareWritersAtOnce(benchmark::State& state) {
  const Bytes payload = devicePayload();
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::vector<std::thread> writers;
    for (int i = 0; i < threads; ++i)
      writers.emplace_back([&, i] {
        writeTextRecords(g_depot->dir.path().toStdString() + "/bare-" + std::to_string(i) + ".txt", payload,
                         static_cast<int32_t>(RECORDS));
      });
    for (auto& w : writers) w.join();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    (threads == 1 ? g_bareOne : g_bareSixteen).push_back(s);
    state.SetIterationTime(s);
  }
}

// Floor: the bytes of the same text files, already formatted, written to plain files from
// `threads` threads and put on disk, each file by its own fsync (0) or all by one syncfs (1).
// No file may take its name before its bytes are on disk, so no download beats this.
double diskFloor(int threads, bool oneFlush) {
  static const std::string text = [] {
    std::string t;
    formatTextRecords(devicePayload(), static_cast<int32_t>(RECORDS), {}, t);
    return t;
  }();
  const std::string dir = g_depot->dir.path().toStdString();
  std::vector<int> fds(threads, -1);
  auto t0 = Clock::now();
  std::vector<std::thread> writers;
  for (int i = 0; i < threads; ++i)
    writers.emplace_back([&, i] {
      fds[i] =
          ::open((dir + "/disk-" + std::to_string(i) + ".txt").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
      if (fds[i] < 0 || ::write(fds[i], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::fprintf(stderr, "a plain write failed\n");
      if (!oneFlush) ::fsync(fds[i]);
    });
  for (auto& w : writers) w.join();
  if (oneFlush) ::syncfs(fds[0]);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  for (int fd : fds) ::close(fd);
  return s;
}

// Floor: the bytes of the same text files, already formatted, written to plain files from
// `threads` threads and put on disk, each file by its own fsync (0) or all by one syncfs (1).
// No file may take its name before its bytes are on disk, so no download beats this.
void BM_DiskAlone(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const bool oneFlush = state.range(1) == 1;
  for (auto _ : state) {
    double s = diskFloor(threads, oneFlush);
    (threads == 1 ? g_diskOne : g_diskSixteen)[oneFlush].push_back(s);
    state.SetIterationTime(s);
  }
}

// One round: each case once, the floor first. The iteration's time is the round's.
void BM_InTurns(benchmark::State& state) {
  for (auto _ : state) {
    g_turnLoads.push_back(loadNow());
    auto t0 = Clock::now();
    g_turnFloor.push_back(diskFloor(DEVICES, false));
    g_turnLoopbackBatch.push_back(g_depot->download(everyDevice()));
    g_turnLoopbackSingle.push_back(slowestSingle(*g_depot));
    g_turnDepotBatch.push_back(g_slowDepot->download(everyDevice()));
    g_turnDepotSingle.push_back(slowestSingle(*g_slowDepot));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

BENCHMARK(BM_DiskAlone)->ArgsProduct({{1, 16}, {0, 1}})->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixteenBareWritersAtOnce)->Arg(1)->Arg(16)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InTurns)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double uiThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `seconds`; returns the UI thread's CPU share of one core meanwhile.
double uiShare(double seconds) {
  double c0 = uiThreadCpuSeconds();
  QElapsedTimer t;
  t.start();
  QTest::qWait(static_cast<int>(seconds * 1000));
  return (uiThreadCpuSeconds() - c0) / (t.elapsed() / 1000.0);
}

void tableFigures(double seconds) {
  setLanguageId(2);
  sim::SimServer server;
  AppConfig c;
  c.languageId = 2;
  CTarvoClientDlg window(c);  // the program's own timings: the pages poll as they do for an operator
  window.show();
  for (int i = 0; i < DEVICES; ++i) {
    uint16_t port = server.addDevice(address(i), 0, std::make_shared<sim::SimDevice>(sim::SimDevice::Options{}));
    window.openDevice(QString::fromStdString(address(i)), port);
    // The start page goes with the first connection: until then it holds one of the sixteen tabs.
    if (i == 0 &&
        !QTest::qWaitFor([&] { return window.tabSheet()->tabText(0) == QString::fromStdString(address(0)); }, 5000))
      std::fprintf(stderr, "the first device did not connect: the table figures are not of 16 rows\n");
  }
  CAllDevices* all = window.showAllDevices();
  if (!QTest::qWaitFor(
          [&] {
            int ready = 0;
            for (const FleetRow& r : all->model()->rows()) ready += r.cells[COL_RECORDS] != "-";
            return ready == DEVICES;
          },
          30000))
    std::fprintf(stderr, "not every row got its record count: the table figures are not of 16 live rows\n");
  QTest::qWait(6000);  // past the first pictures of every device
  // The cost of one refresh with its repaint, many times over.
  qint64 longestRefreshNs = 0, totalNs = 0;
  const int rounds = 200;
  for (int k = 0; k < rounds; ++k) {
    QElapsedTimer t;
    t.start();
    all->refresh();
    all->table()->viewport()->repaint();
    qint64 ns = t.nsecsElapsed();
    totalNs += ns;
    longestRefreshNs = std::max(longestRefreshNs, ns);
  }
  all->close();
  QTest::qWait(500);
  double closed = uiShare(seconds);
  window.showAllDevices();
  QTest::qWait(500);
  StallMonitor stalls;
  double open = uiShare(seconds);
  std::printf("\nAll Devices table, %d rows, %.0f s each way, pages polling at the program's periods:\n", DEVICES,
              seconds);
  std::printf(
      "  UI thread CPU: window closed %.2f %%, open %.2f %% of one core: the table costs %.2f %% (goal < 1 %%)\n",
      100 * closed, 100 * open, 100 * (open - closed));
  std::printf("  one refresh with its repaint: mean %.3f ms, longest %.3f ms over %d\n", totalNs / 1e6 / rounds,
              longestRefreshNs / 1e6, rounds);
  std::printf("  longest UI stall with the window open: %lld ms (goal <= 16 ms)\n",
              static_cast<long long>(stalls.longestStallMs()));
  window.shutdownLinks();
  server.stop();
}

}  // namespace

int main(int argc, char** argv) {
  double tableSeconds = 30;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--table-seconds" && i + 1 < argc)
      tableSeconds = std::atof(argv[++i]);
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(n, args.data());
  setLanguageId(2);
  benchmark::Initialize(&n, args.data());
  std::string loadBefore = loadNow();
  {
    Depot depot;
    Depot slowDepot(DEPOT_LINK);
    g_depot = &depot;
    g_slowDepot = &slowDepot;
    benchmark::RunSpecifiedBenchmarks();
    g_depot = g_slowDepot = nullptr;
  }
  if (!g_turnFloor.empty()) {
    std::printf("\n%d x %zu records to text, the cases in turns, round by round (ms):\n", DEVICES, RECORDS);
    std::printf("  round  load   floor  loopback-batch  loopback-single  depot-batch  depot-single\n");
    for (size_t k = 0; k < g_turnFloor.size(); ++k)
      std::printf("  %5zu  %5s  %6.1f  %14.1f  %15.1f  %11.1f  %12.1f\n", k + 1, g_turnLoads[k].c_str(),
                  g_turnFloor[k] * 1e3, g_turnLoopbackBatch[k] * 1e3, g_turnLoopbackSingle[k] * 1e3,
                  g_turnDepotBatch[k] * 1e3, g_turnDepotSingle[k] * 1e3);
    double floor = median(g_turnFloor), loopback = median(g_turnLoopbackBatch);
    double depot = median(g_turnDepotBatch), depotSingle = median(g_turnDepotSingle);
    // Each round's ratio is of cases run side by side: their median is the figure the goals take.
    std::vector<double> loopbackRatios, depotRatios;
    for (size_t k = 0; k < g_turnFloor.size(); ++k) {
      loopbackRatios.push_back(g_turnLoopbackBatch[k] / g_turnFloor[k]);
      depotRatios.push_back(g_turnDepotBatch[k] / g_turnDepotSingle[k]);
    }
    std::printf(
        "loopback: the batch %.1f ms, 16 files with an fsync each %.1f ms (medians); the median round: %.2f x "
        "(goal <= 1.3 x)\n",
        loopback * 1e3, floor * 1e3, median(loopbackRatios));
    std::printf("loopback: the batch against its slowest single download %.1f ms: %.2f x\n",
                median(g_turnLoopbackSingle) * 1e3, loopback / median(g_turnLoopbackSingle));
    std::printf(
        "depot link (%llu bytes/s, %d ms each way): the batch %.1f ms, the slowest single %.1f ms (medians); "
        "the median round: %.2f x (goal <= 1.2 x)\n",
        static_cast<unsigned long long>(DEPOT_LINK.bytesPerSecond), DEPOT_LINK.delayMs, depot * 1e3, depotSingle * 1e3,
        median(depotRatios));
    std::printf("load average at the start %s, at the end %s\n", loadBefore.c_str(), loadNow().c_str());
  }
  double bareOne = median(g_bareOne), bareSixteen = median(g_bareSixteen);
  if (bareOne > 0 && bareSixteen > 0)
    std::printf("the text writer alone, no link: 16 files at once %.1f ms, one %.1f ms: %.2f x\n", bareSixteen * 1e3,
                bareOne * 1e3, bareSixteen / bareOne);
  for (int f = 0; f < 2; ++f) {
    double one = median(g_diskOne[f]), sixteen = median(g_diskSixteen[f]);
    if (one > 0 && sixteen > 0)
      std::printf("the same bytes to disk alone, %s: 16 files at once %.1f ms, one %.1f ms: %.2f x\n",
                  f ? "one syncfs for all" : "an fsync each", sixteen * 1e3, one * 1e3, sixteen / one);
  }
  if (tableSeconds > 0) tableFigures(tableSeconds);
  benchmark::Shutdown();
  return 0;
}
