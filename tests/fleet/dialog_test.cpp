// A file or folder dialog held open for a minute while sixteen devices poll at the program's own
// periods, or a UI thread that serves no events for seconds (a native dialog under Wine holds it
// so): the links poll on their own threads, and not one of them drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "../support/QtTestMain.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/Operator.h"
#include "app/Texts.h"
#include "devsim/SimServer.h"
#include "fleet/ui/CAllDevices.h"

using namespace tarvo;

namespace {

constexpr int DEVICES = SLOT_COUNT;
constexpr int HELD_MS = 60000;

std::string address(int i) { return "127.0.0." + std::to_string(120 + i); }

struct Dialog {
  const char* name;
  std::function<void(const std::string& folder)> open;  // runs the real dialog until it is closed
  bool modal = true;                                    // false: holds the UI thread, no event loop
};

class DialogHeldOpen : public ::testing::TestWithParam<Dialog> {};

TEST_P(DialogHeldOpen, DropsNoLinkOfSixteenPollingDevices) {
  tarvo::testing::app();
  setOperator(nullptr);  // the real Qt dialogs
  setLanguageId(2);
  QTemporaryDir dir;
  sim::SimServer server;
  AppConfig c;
  c.languageId = 2;
  {
    CTarvoClientDlg window(c);  // the program's own timings
    window.show();
    for (int i = 0; i < DEVICES; ++i) {
      uint16_t port =
          server.addDevice(address(i), 0,
                           std::make_shared<sim::SimDevice>(sim::SimDevice::Options{static_cast<uint32_t>(i + 1)}));
      ASSERT_NE(port, 0);
      window.openDevice(QString::fromStdString(address(i)), port);
    }
    SlotTable& table = window.slotTable();
    auto allConnected = [&] {
      int up = 0;
      for (int i = 0; i < SLOT_COUNT; ++i) up += table.slot(i).inUse() && table.slot(i).connected.load() == 1;
      return up == DEVICES;
    };
    ASSERT_TRUE(QTest::qWaitFor(allConnected, 120000));
    window.showAllDevices();
    QTest::qWait(3000);  // past the first pictures and polls of every link
    int drops[SLOT_COUNT];
    for (int i = 0; i < SLOT_COUNT; ++i) drops[i] = table.slot(i).dropCount.load();

    // Closed by a timer of its own: the dialog's nested event loop is the only one running.
    bool closed = false;
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        closed = true;
      }
    });
    close.start(HELD_MS);
    GetParam().open(dir.path().toStdString());
    EXPECT_EQ(closed, GetParam().modal) << "the dialog did not stay open";

    for (int i = 0; i < SLOT_COUNT; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(table.slot(i).dropCount.load(), drops[i]);
    }
    EXPECT_TRUE(allConnected());
    EXPECT_EQ(server.openConnections(), DEVICES);
    window.shutdownLinks();
  }
  server.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogHeldOpen,
    ::testing::Values(Dialog{"FolderDialog", [](const std::string&) { theOperator().chooseFolder("Records folder"); }},
                      Dialog{"SaveDialog",
                             [](const std::string&) {
                               theOperator().saveFile("Records.txt", "txt Files (*.txt)|*.txt|All Files (*.*)|*.*||");
                             }},
                      // Four times the receive time-out with no event served.
                      Dialog{"UiThreadHeld",
                             [](const std::string&) { std::this_thread::sleep_for(std::chrono::seconds(5)); }, false}),
    [](const ::testing::TestParamInfo<Dialog>& i) { return std::string(i.param.name); });

}  // namespace
