// The depot window's figures.
//  1. Sixteen simulated devices holding 10,000 records each, downloaded to text files at
//     once by one batch, against the slowest of the same sixteen downloaded one at a time,
//     side by side in this run. Goal: at once <= 1.5 x the slowest single download.
//     Beside it the floor any download meets: the same bytes written and put on disk with no
//     link and no formatting, sixteen files against one, flushed each or all at once.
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

#include "app/CTabSheet.h"
#include "app/CTarvoClientDlg.h"
#include "app/StallMonitor.h"
#include "app/Texts.h"
#include "devsim/SimServer.h"
#include "fleet/CAllDevices.h"
#include "fleet/FleetTableModel.h"
#include "fleet/RecordBatch.h"
#include "link/Requests.h"
#include "records/TextRecordWriter.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int DEVICES = 16;
constexpr size_t RECORDS = 10000;

std::string address(int i) { return "127.0.0." + std::to_string(60 + i); }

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

  Depot() {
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
      uint16_t port = server.addDevice(address(i), 0, d);
      table->openDeviceSlot(address(i), port, [](int) { return std::make_shared<NullDevicePage>(); });
    }
    for (int i = 0; i < DEVICES; ++i) {
      DeviceSlot& s = table->slot(i);
      while (s.connected.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      requestRecordCount(s);
      while (s.recordNum.load() != static_cast<int32_t>(RECORDS)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Wall time of one batch over `chosen`, from the press to the last file written.
  double download(const std::vector<int>& chosen) {
    std::time_t now = std::time(nullptr);
    std::tm at{};
    localtime_r(&now, &at);
    RecordBatch batch(dir.path().toStdString(), 0, 0, at);
    std::vector<RecordBatch::Target> targets;
    for (int i : chosen) targets.push_back({i, address(i), &table->slot(i), true});
    auto t0 = Clock::now();
    batch.start(targets);
    while (!batch.finished()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (batch.summary().written != static_cast<int>(chosen.size())) std::fprintf(stderr, "a download failed\n");
    return s;
  }
};

Depot* g_depot = nullptr;
std::vector<double> g_slowestSingle, g_atOnce, g_bareOne, g_bareSixteen;
std::vector<double> g_diskOne[2], g_diskSixteen[2];  // [0] each file flushed, [1] one flush for all

void BM_SlowestOfSixteenSingleDownloads(benchmark::State& state) {
  for (auto _ : state) {
    double slowest = 0;
    for (int i = 0; i < DEVICES; ++i) slowest = std::max(slowest, g_depot->download({i}));
    g_slowestSingle.push_back(slowest);
    state.SetIterationTime(slowest);
  }
}

void BM_SixteenDownloadsAtOnce(benchmark::State& state) {
  std::vector<int> all;
  for (int i = 0; i < DEVICES; ++i) all.push_back(i);
  for (auto _ : state) {
    double s = g_depot->download(all);
    g_atOnce.push_back(s);
    state.SetIterationTime(s);
  }
}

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
void BM_DiskAlone(benchmark::State& state) {
  const Bytes payload = devicePayload();
  std::string text;
  formatTextRecords(payload, static_cast<int32_t>(RECORDS), {}, text);
  const int threads = static_cast<int>(state.range(0));
  const bool oneFlush = state.range(1) == 1;
  const std::string dir = g_depot->dir.path().toStdString();
  for (auto _ : state) {
    std::vector<int> fds(threads, -1);
    auto t0 = Clock::now();
    std::vector<std::thread> writers;
    for (int i = 0; i < threads; ++i)
      writers.emplace_back([&, i] {
        fds[i] = ::open((dir + "/disk-" + std::to_string(i) + ".txt").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fds[i] < 0 || ::write(fds[i], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
          std::fprintf(stderr, "a plain write failed\n");
        if (!oneFlush) ::fsync(fds[i]);
      });
    for (auto& w : writers) w.join();
    if (oneFlush) ::syncfs(fds[0]);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    for (int fd : fds) ::close(fd);
    (threads == 1 ? g_diskOne : g_diskSixteen)[oneFlush].push_back(s);
    state.SetIterationTime(s);
  }
  state.counters["bytes_per_file"] = static_cast<double>(text.size());
}

BENCHMARK(BM_DiskAlone)->ArgsProduct({{1, 16}, {0, 1}})->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixteenBareWritersAtOnce)->Arg(1)->Arg(16)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowestOfSixteenSingleDownloads)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixteenDownloadsAtOnce)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
  if (!QTest::qWaitFor([&] {
        int ready = 0;
        for (const FleetRow& r : all->model()->rows()) ready += r.cells[COL_RECORDS] != "-";
        return ready == DEVICES;
      }, 30000))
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
  std::printf("\nAll Devices table, %d rows, %.0f s each way, pages polling at the program's periods:\n", DEVICES, seconds);
  std::printf("  UI thread CPU: window closed %.2f %%, open %.2f %% of one core: the table costs %.2f %% (goal < 1 %%)\n",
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
    if (std::string(argv[i]) == "--table-seconds" && i + 1 < argc) tableSeconds = std::atof(argv[++i]);
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(n, args.data());
  setLanguageId(2);
  benchmark::Initialize(&n, args.data());
  {
    Depot depot;
    g_depot = &depot;
    benchmark::RunSpecifiedBenchmarks();
    g_depot = nullptr;
  }
  double single = median(g_slowestSingle), atOnce = median(g_atOnce);
  if (single > 0 && atOnce > 0)
    std::printf("\n%d x %zu records to text: at once %.1f ms, slowest single %.1f ms (medians): %.2f x (goal <= 1.5 x)\n",
                DEVICES, RECORDS, atOnce * 1e3, single * 1e3, atOnce / single);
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
