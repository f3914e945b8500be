// A client for the kill test: the real main window and pages, downloading from simulated buses,
// printing every text it shows the operator (one a line) so the test knows when to kill it.
//   archive_spool_client URL DEVICES FOLDER   connect DEVICES buses, download each into FOLDER, wait
//   archive_spool_client URL 0 FOLDER         start, let the archive take what was left, exit 0
#include <QApplication>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <thread>

#include "../support/FastTimings.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/SlotTableAccess.h"
#include "archive/ArchiveFeed.h"
#include "devsim/SimServer.h"
#include "livepage/ui/CTarvoMainClient.h"

using namespace tarvo;

namespace {

struct PrintingOperator : tarvo::testing::ScriptedOperator {
  void info(const std::string& text, Modality m, const std::string& title) override {
    ScriptedOperator::info(text, m, title);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
};

std::string busAddress(int i) { return "127.0.0." + std::to_string(80 + i); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  QApplication app(argc, argv);
  PrintingOperator op;
  setOperator(&op);
  AppConfig config;
  config.languageId = 2;
  config.archiveUrl = argv[1];
  const int devices = std::atoi(argv[2]);
  // Quick to learn each bus's record count, but patient with replies: on a loaded machine a
  // reply late by a few hundred milliseconds must not drop a link and lose its download.
  Timings t = tarvo::testing::fastTimings();
  t.recordCountMs = 100;
  t.timeoutMs = 5000;
  t.receiveGraceMs = 2000;
  t.identityWaitMs = 60000;
  auto window = std::make_unique<CTarvoClientDlg>(config, t);
  if (devices == 0) {
    // Waited for beside the event loop, so the archive's notices (a store that failed) are
    // printed as they come; the test bounds the wait and kills this process past it.
    std::atomic<bool> idle{false};
    std::thread waiter([&idle] {
      archiveFeed()->waitIdle();
      idle = true;
    });
    while (!QTest::qWaitFor([&idle] { return idle.load(); }, 1000)) {}
    waiter.join();
    std::printf("STORED\n");
    std::fflush(stdout);
    window->shutdownLinks();
    return 0;
  }
  sim::SimServer server;
  std::vector<std::shared_ptr<sim::SimDevice>> buses;
  for (int i = 0; i < devices; ++i) {
    sim::SimDevice::Options o;
    o.seed = static_cast<uint32_t>(i + 1);
    auto d = std::make_shared<sim::SimDevice>(o);
    char mac[18];
    std::snprintf(mac, sizeof mac, "00-1a-2b-3c-4d-%02x", static_cast<unsigned>(i & 0xFF));
    d->settings.setIdentity(mac, "BUS-" + std::to_string(i));
    uint16_t port = server.addDevice(busAddress(i), 0, d);
    if (!port) return 3;
    buses.push_back(d);
    window->openDevice(QString::fromStdString(busAddress(i)), port);
  }
  auto ready = [&] {
    if (window->tabSheet()->count() != devices) return false;
    for (int i = 0; i < devices; ++i) {
      auto* page = qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(i));
      std::shared_ptr<LinkIdentity> id = page ? page->linkIdentity() : nullptr;
      if (!page || !page->slotConnected() || !id || !id->known() ||
          theSlotTable()->slot(page->slotIndex()).recordNum.load() != buses[static_cast<size_t>(i)]->recordCount)
        return false;
    }
    return true;
  };
  if (!QTest::qWaitFor(ready, 100000)) return 4;
  for (int i = 0; i < devices; ++i) {
    auto* page = qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(i));
    op.files.push_back(std::string(argv[3]) + "/bus-" + std::to_string(i) + ".txt");
    page->onDownloadRecord();
  }
  return app.exec();  // until killed
}
