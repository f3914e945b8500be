// A system upload from a device that sends every acknowledgement many times over, against the
// same upload acknowledged once per block, in the real main window on loopback: the time from
// the press to the result shown, and the longest stall of the UI event loop meanwhile (the soak's
// stall monitor, a 5 ms timer). Goal: the flood costs the window no stall over 50 ms, and the
// blocks the device gets are the same four.
//
//   upload_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/Operator.h"
#include "app/ui/StallMonitor.h"
#include "app/Texts.h"
#include "devsim/SimServer.h"
#include "livepage/ui/CTarvoMainClient.h"
#include "livepage/ui/PageMaintenance.h"

using namespace tarvo;

namespace {

// Takes the file the bench chose and keeps the messages instead of showing them.
struct BenchOperator : Operator {
  std::string file;
  std::vector<std::string> shown;
  void info(const std::string& text, Modality, const std::string&) override { shown.push_back(text); }
  bool question(const std::string&, const std::string&, Modality, Answer, const std::function<bool()>&) override {
    return true;
  }
  std::optional<std::string> openFile(const std::string&, const std::string&) override { return file; }
  std::optional<std::string> saveFile(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
  std::tm now() override { return {}; }
};

void upload(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  BenchOperator op;
  op.file = dir.filePath("system.bin").toStdString();
  {
    QFile f(QString::fromStdString(op.file));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(3000, 'S'));
  }
  setOperator(&op);
  sim::SimServer server;
  auto dev = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  dev->maintenance.ackCopies = copies;
  AppConfig c;
  c.languageId = 2;
  c.ipText = "127.0.0.1";
  c.port = server.addDevice("127.0.0.1", 0, dev);
  CTarvoClientDlg window(c);
  qobject_cast<CTarvoMainClient*>(window.tabSheet()->widget(0))->onConnect();
  // The start page gives way to the device's page.
  if (!QTest::qWaitFor(
          [&] {
            return window.tabSheet()->tabText(0) == "127.0.0.1" && window.slotTable().slot(0).connected.load() == 1;
          },
          5000)) {
    state.SkipWithError("the device did not connect");
    return;
  }
  QTest::qWait(6000);  // past the first pictures, which would stall the window on their own
  auto* page = qobject_cast<CTarvoMainClient*>(window.tabSheet()->widget(0));
  auto& maintenance = static_cast<PageMaintenance&>(page->maintenance());
  qint64 longestStall = 0;
  size_t blocks = 0;
  for (auto _ : state) {
    op.shown.clear();
    dev->clearReceived();
    StallMonitor stalls;
    QElapsedTimer t;
    t.start();
    maintenance.onUpdateSystem();
    if (!QTest::qWaitFor([&] { return !op.shown.empty(); }, 60000)) {
      state.SkipWithError("no result");
      break;
    }
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    longestStall = std::max(longestStall, stalls.longestStallMs());
    blocks = 0;
    for (auto& r : dev->received()) blocks += r.code == 21;
  }
  state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
  state.counters["blocks_received"] = static_cast<double>(blocks);  // the announce and three blocks: 4
  std::
      printf("%d cop%s of each acknowledgement: longest UI stall %lld ms (goal <= 50 ms), %zu packets of 21 received\n",
             copies, copies == 1 ? "y" : "ies", static_cast<long long>(longestStall), blocks);
  window.shutdownLinks();
  server.stop();
  setOperator(nullptr);
}

BENCHMARK(upload)->Arg(1)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setLanguageId(2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
