#pragma once
// Live pages reduced to their settings part, on real slots connected to simulated devices.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <map>

#include "../support/LanguageGuard.h"
#include "../support/NoWindow.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/SlotTableAccess.h"
#include "app/Texts.h"
#include "app/ui/UiThread.h"
#include "devsim/SimServer.h"
#include "link/DevicePage.h"
#include "livepage/PageContext.h"
#include "app/ui/CurrentSlot.h"
#include "settings/ui/PageSettings.h"

namespace tarvo::testing {

// A live page with nothing but its settings part.
struct SettingsOnlyPage : DevicePage, PageContext {
  int index;
  DeviceSlot* slot;
  NullDevicePage rest;
  // Receives the page while the page is still being built. index and slot are declared above it
  // and therefore already hold their values.
  PageSettings part{*this};
  SettingsOnlyPage(int i, DeviceSlot* s) : index(i), slot(s) {}

  StatusSink& status() override { return rest.status(); }
  MaintenanceSink& maintenance() override { return rest.maintenance(); }
  CameraSink& camera() override { return rest.camera(); }
  RecordSink& records() override { return rest.records(); }
  SettingsSink& settings() override { return part; }
  int slotIndex() const override { return index; }
  // Just the value 1 counts as connected; a page without a slot reports false.
  bool slotConnected() const override { return slot && slot->connected.load() == 1; }
  PacketSender* sender() override { return slot; }
  void onUi(const std::function<void()>& fn) override { runOnUi(fn); }
  QWidget* widget() override { return nullptr; }
  const AppConfig& config() const override {
    static AppConfig c;
    return c;
  }
};

// Short timeouts keep the tests quick, while the picture delays of 600000 ms, ten minutes, lie far
// beyond a test's length.
inline Timings quickTimings() {
  Timings t;
  t.timeoutMs = 300;
  t.firstPictureDelayMs = 600000;  // no pictures: these tests are about settings
  t.secondPictureDelayMs = 600000;
  t.reconnectPauseMs = 150;
  t.socketPollMs = 20;
  return t;
}

struct LinkFixture : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  ScriptedOperator op;
  tarvo::testing::NoWindow window;
  sim::SimServer server;
  std::shared_ptr<sim::SimDevice> dev[2] = {std::make_shared<sim::SimDevice>(sim::SimDevice::Options{}),
                                            std::make_shared<sim::SimDevice>(sim::SimDevice::Options{})};
  uint16_t port = 0;
  std::unique_ptr<SlotTable> table;
  // The fixture holds the pages too, so they end on this (the UI) thread, not on a link thread.
  std::map<int, std::shared_ptr<SettingsOnlyPage>> pages;

  void SetUp() override {
    app();
    setLanguageId(2);
    setOperator(&op);
    resetUiShutdown();
    currentSlotIndex = -1;
    port = server.addDevice("127.0.0.1", 0, dev[0]);
    ASSERT_NE(port, 0);
    ASSERT_EQ(server.addDevice("127.0.0.2", port, dev[1]), port);
    table = std::make_unique<SlotTable>(window, quickTimings());
    setSlotTable(table.get());
  }
  void TearDown() override {
    beginUiShutdown();
    table->stopAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->allThreadsEnded(); }, 30000)) << "a link thread did not end";
    table->joinAll();
    pages.clear();
    setSlotTable(nullptr);
    table.reset();
    server.stop();
    resetUiShutdown();
    setOperator(nullptr);
  }

  // Opens a slot to device d (0 or 1) and waits until it is connected; returns its page.
  SettingsOnlyPage* connectTo(int d) {
    std::string ip = d == 0 ? "127.0.0.1" : "127.0.0.2";
    int opened = -1;
    // The callback stores its slot number through a reference to a local variable, so it has to
    // run before openDeviceSlot returns. The page pointer handed out later belongs to pages and is
    // valid until TearDown.
    auto result = table->openDeviceSlot(ip, port, [&](int slot) {
      auto p = std::make_shared<SettingsOnlyPage>(slot, &table->slot(slot));
      pages[slot] = p;
      opened = slot;
      return p;
    });
    EXPECT_EQ(result, SlotTable::OpenResult::Opened);
    if (opened < 0) return nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->slot(opened).connected.load() == 1; }, 5000));
    return pages[opened].get();
  }

  // The settings and test requests device d has received, in order.
  std::vector<uint32_t> settingsCodes(int d) const {
    std::vector<uint32_t> codes;
    for (auto& r : dev[d]->received())
      if ((r.code >= CMD_SET_NETWORK && r.code <= CMD_GET_PARAMS) || (r.code >= CMD_TEST_29 && r.code <= CMD_TEST_36) ||
          r.code == CMD_TEST_39 || r.code == CMD_TEST_50)
        codes.push_back(r.code);
    return codes;
  }
  size_t count(int d, uint32_t code) const {
    size_t n = 0;
    for (uint32_t c : settingsCodes(d)) n += c == code;
    return n;
  }
  std::vector<sim::SettingsSim::TestCommand> tests(int d) const {
    std::lock_guard<std::mutex> lock(dev[d]->mutex);
    return dev[d]->settings.tests;
  }
};

}  // namespace tarvo::testing
