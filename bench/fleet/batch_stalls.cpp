// The UI thread while sixteen devices download their largest logs at once, by one batch of the
// depot window, in the real main window with the program's own timings and with the records
// archive on: the stall monitor's figures (a 5 ms timer) over each batch and the 10 s after it,
// while the archive stores the downloads. No accessibility bus is
// on (offscreen); the soak measures the same with one. Rounds take turns between a quiet machine
// and one busy thread per core beside the client, so a change of load falls on both alike.
// Goals: no stall >= 50 ms quiet, none >= 100 ms with the busy threads.
//
//   batch_stalls_bench [ROUNDS] [text|workbook]     (default 2 rounds, text)
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../BenchLoad.h"
#include "app/Texts.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/Operator.h"
#include "app/ui/StallMonitor.h"
#include "devsim/SimServer.h"
#include "fleet/ui/CAllDevices.h"
#include "fleet/ui/FleetTableModel.h"

using namespace tarvo;

namespace {

constexpr int DEVICES = SLOT_COUNT;

std::string address(int i) { return "127.0.0." + std::to_string(140 + i); }

// Answers the folder question with the bench's folder and counts the summaries.
struct BenchOperator : Operator {
  std::string folder;
  int summaries = 0;
  std::string last;
  void info(const std::string& text, Modality, const std::string&) override {
    last = text;
    ++summaries;
  }
  bool question(const std::string&, const std::string&, Modality, Answer, const std::function<bool()>&) override {
    return true;
  }
  std::optional<std::string> openFile(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<std::string> chooseFolder(const std::string&) override { return folder; }
  std::tm now() override {
    std::time_t t = std::time(nullptr);
    std::tm at{};
    localtime_r(&t, &at);
    return at;
  }
};

// One thread per core spinning until told to stop.
class BusyThreads {
 public:
  BusyThreads() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        volatile uint64_t x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~BusyThreads() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

struct Round {
  bool busy;
  std::string load;
  double seconds;
  StallMonitor::Counts stalls;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  const bool workbook = argc > 2 && std::string(argv[2]) == "workbook";
  QTemporaryDir home;
  // The archive, the settings and the window's state go to a folder of the bench's own.
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
    qputenv(var, (home.path() + "/" + var).toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setLanguageId(2);
  BenchOperator op;
  setOperator(&op);

  sim::SimServer server;
  const std::vector<CountRecord> log = sim::scenarioRecords("max");
  AppConfig c;
  c.languageId = 2;
  std::vector<Round> done;
  {
    CTarvoClientDlg window(c);
    window.show();
    for (int i = 0; i < DEVICES; ++i) {
      auto d = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{static_cast<uint32_t>(i + 1)});
      {
        std::lock_guard<std::mutex> l(d->mutex);
        d->records.deviceCount = &d->recordCount;
        d->records.setLog(log);
      }
      window.openDevice(QString::fromStdString(address(i)), server.addDevice(address(i), 0, d));
    }
    CAllDevices* all = window.showAllDevices();
    if (!QTest::qWaitFor(
            [&] {
              int ready = 0;
              for (const FleetRow& r : all->model()->rows())
                ready += r.cells[COL_RECORDS] == std::to_string(log.size());
              return ready == DEVICES;
            },
            120000)) {
      std::fprintf(stderr, "not every device told its %zu records\n", log.size());
      return 1;
    }
    QTest::qWait(6000);  // past the first pictures of every device
    if (workbook)
      for (QRadioButton* b : all->findChildren<QRadioButton*>())
        if (b->text() == "excel") b->setChecked(true);
    for (int k = 0; k < 2 * rounds; ++k) {
      Round r;
      r.busy = k % 2 == 1;
      r.load = loadNow();
      QTemporaryDir out;
      op.folder = out.path().toStdString();
      const int summaries = op.summaries;
      {
        std::unique_ptr<BusyThreads> busy(r.busy ? new BusyThreads : nullptr);
        QTest::qWait(500);  // the busy threads settle on the cores
        StallMonitor stalls;
        auto t0 = std::chrono::steady_clock::now();
        all->onDownloadRecords();
        if (!QTest::qWaitFor([&] { return op.summaries > summaries; }, 600000)) {
          std::fprintf(stderr, "the batch did not end\n");
          return 1;
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        QTest::qWait(10000);  // the archive stores the sixteen downloads meanwhile
        r.stalls = stalls.counts();
      }
      done.push_back(r);
      std::printf(
          "round %d %-5s load %5s: %d downloads of %zu records in %.1f s; longest UI stall %lld ms, "
          ">= 16 ms: %d, >= 50 ms: %d, >= 100 ms: %d\n",
          k / 2 + 1, r.busy ? "busy" : "quiet", r.load.c_str(), DEVICES, log.size(), r.seconds,
          static_cast<long long>(r.stalls.longestMs), r.stalls.noticeable, r.stalls.longer, r.stalls.longest100);
      qint64 bytes = 0;
      for (const QFileInfo& f : QDir(out.path()).entryInfoList(QDir::Files)) bytes += f.size();
      std::printf("  %s; %.1f MB written\n", op.last.substr(0, op.last.find('\n')).c_str(), bytes / 1048576.0);
      std::fflush(stdout);
    }
    window.shutdownLinks();
  }
  server.stop();
  setOperator(nullptr);
  long long quiet = 0, busy = 0;
  for (const Round& r : done) (r.busy ? busy : quiet) = std::max<long long>(r.busy ? busy : quiet, r.stalls.longestMs);
  std::printf(
      "longest UI stall: quiet %lld ms (goal < 50 ms), one busy thread per core %lld ms (goal < 100 ms); "
      "load average now %s\n",
      quiet, busy, loadNow().c_str());
  return 0;
}
