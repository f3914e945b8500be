// Which bus a download is archived under, against the simulator through the real client: every
// counter leaves the workshop at one address, so the address cannot tell buses apart.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>

#include "../support/FastTimings.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "ArchiveBackends.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/SlotTableAccess.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/Texts.h"
#include "archive/ArchiveFeed.h"
#include "archive/ArchiveTexts.h"
#include "devsim/SimServer.h"
#include "livepage/ui/CTarvoMainClient.h"
#include "settings/ui/CParamSetting.h"
#include "settings/ui/PageSettings.h"

using namespace tarvo;
using namespace archivetest;
using tarvo::testing::findNamed;

namespace {

constexpr const char* ADDRESS = "127.0.0.61";
constexpr const char* MAC_A = "00-1a-2b-3c-4d-0a";
constexpr const char* MAC_B = "00-1a-2b-3c-4d-0b";

// Bus B logged the same ids at the same times as bus A, with other counts.
std::vector<CountRecord> logOf(char bus) {
  std::vector<CountRecord> log = sim::scenarioRecords("default", 1);
  if (bus == 'B')
    for (CountRecord& r : log) r.inCount += 3;
  return log;
}

class Identity : public ::testing::TestWithParam<Backend> {
 protected:
  TestArchive archive{GetParam()};
  tarvo::testing::ScriptedOperator op;
  sim::SimServer server;
  std::shared_ptr<sim::SimDevice> bus = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
  std::unique_ptr<CTarvoClientDlg> window;
  QTemporaryDir dir;
  int downloads = 0;

  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    setLanguageId(2);
  }
  void TearDown() override {
    if (window) window->shutdownLinks();
    window.reset();
    server.stop();
    setOperator(nullptr);
    setLanguageId(1);
  }
  void becomes(char which) {
    std::lock_guard<std::mutex> lock(bus->mutex);
    ASSERT_TRUE(bus->settings.setIdentity(which == 'A' ? MAC_A : MAC_B, which == 'A' ? "BUS-A" : "BUS-B"));
    bus->records.setLog(logOf(which));
  }
  void connect() {
    AppConfig c;
    c.languageId = 2;
    c.archiveUrl = archive.url();
    Timings t = tarvo::testing::fastTimings();
    t.identityWaitMs = 3000;  // far beyond a loaded machine's answer to request 13, short of the real 5 s
    t.recordCountMs = 100;
    window = std::make_unique<CTarvoClientDlg>(c, t);
    uint16_t port = server.addDevice(ADDRESS, 0, bus);
    ASSERT_NE(port, 0);
    window->openDevice(ADDRESS, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() && page()->slotConnected() && page()->linkIdentity(); }, 5000));
  }
  CTarvoMainClient* page() {
    return window->tabSheet()->count() ? qobject_cast<CTarvoMainClient*>(window->tabSheet()->widget(0)) : nullptr;
  }
  bool identified() {
    std::shared_ptr<LinkIdentity> id = page()->linkIdentity();
    return id && id->known();
  }
  // The bus at the address is taken away and another one answers there: the link drops and
  // comes up again.
  void relink() {
    std::shared_ptr<LinkIdentity> before = page()->linkIdentity();
    bus->setFault(sim::Fault::Reset, 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          std::shared_ptr<LinkIdentity> now = page()->linkIdentity();
          return now && now != before && page()->slotConnected();
        },
        5000));
  }
  void download() {
    // The reply holds as many records as the page last heard the device count.
    const int32_t count = static_cast<int32_t>(bus->records.log.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return theSlotTable()->slot(0).recordNum.load() == count; }, 3000));
    op.files.push_back(dir.filePath(QString("r%1.txt").arg(downloads)).toStdString());
    page()->onDownloadRecord();
    ++downloads;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          int done = 0;
          for (const std::string& s : op.texts()) done += s == "Download is done!";
          return done == downloads;
        },
        5000));
    archiveFeed()->waitIdle();
  }
  std::vector<CountRecord> archived(ArchiveStore& s, const DeviceEntry& d) {
    std::vector<CountRecord> out;
    s.records(d.key, 0, 99991231, [&](const CountRecord& r) { out.push_back(r); });
    return out;
  }
};

std::vector<std::string> encoded(std::vector<CountRecord> v) {
  std::vector<std::string> out;
  for (const CountRecord& r : v) {
    Bytes b = r.encode();
    out.emplace_back(b.begin(), b.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Bus A, then bus B at the same address: two entries, every record of each.
TEST_P(Identity, TwoBusesAtOneAddressOneAfterTheOther) {
  becomes('A');
  connect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return identified(); }, 3000));
  download();
  becomes('B');
  relink();
  ASSERT_TRUE(QTest::qWaitFor([&] { return identified(); }, 3000));
  download();
  auto store = archive.open();
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 2u);
  std::map<std::string, DeviceEntry> byMac;
  for (const DeviceEntry& d : devices) byMac[d.device.mac] = d;
  ASSERT_EQ(byMac.count(MAC_A) + byMac.count(MAC_B), 2u);
  EXPECT_EQ(byMac[MAC_A].device, (ArchiveDevice{ADDRESS, "TARVO-SIM 2.4.1", MAC_A, "BUS-A"}));
  EXPECT_EQ(byMac[MAC_B].device, (ArchiveDevice{ADDRESS, "TARVO-SIM 2.4.1", MAC_B, "BUS-B"}));
  EXPECT_EQ(encoded(archived(*store, byMac[MAC_A])), encoded(logOf('A')));
  EXPECT_EQ(encoded(archived(*store, byMac[MAC_B])), encoded(logOf('B')));
  EXPECT_EQ(store->conflictCount(), 0);
}

// Downloaded before and after Parameter Set was opened: one entry. The settings window, open
// when the link comes up again, never sees the archive's own request answered.
TEST_P(Identity, OneBusBeforeAndAfterParameterSet) {
  becomes('A');
  connect();
  download();
  auto* settings = dynamic_cast<PageSettings*>(&page()->settings());
  ASSERT_NE(settings, nullptr);
  settings->showParamSetting();
  QLineEdit* name = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        name = findNamed<QLineEdit>(settings->paramSetting(), "Device Name:");
        return name && name->text() == "TARVO-BUS-0417";
      },
      3000));
  download();
  name->setText("typed, not sent");
  relink();
  ASSERT_TRUE(QTest::qWaitFor([&] { return identified(); }, 3000));
  QTest::qWait(100);  // anything queued for the window has arrived
  EXPECT_EQ(name->text(), "typed, not sent");
  download();
  auto store = archive.open();
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device.mac, MAC_A);
  EXPECT_EQ(encoded(archived(*store, devices[0])), encoded(logOf('A')));
}

// A device that leaves request 13 unanswered is archived as its address, and says so.
TEST_P(Identity, UnansweredDeviceIsArchivedAsItsAddress) {
  becomes('A');
  {
    std::lock_guard<std::mutex> lock(bus->mutex);
    bus->settings.answerNetwork = false;
  }
  connect();
  download();
  EXPECT_FALSE(identified());
  auto store = archive.open();
  std::vector<DeviceEntry> devices = store->devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device, (ArchiveDevice{ADDRESS, "TARVO-SIM 2.4.1", "", ""}));
  EXPECT_EQ(deviceLabel(devices[0].device), std::string(ADDRESS) + " (not identified)  TARVO-SIM 2.4.1");
  EXPECT_EQ(archived(*store, devices[0]).size(), logOf('A').size());
}

INSTANTIATE_TEST_SUITE_P(Backends, Identity, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });
