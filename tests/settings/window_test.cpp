// The settings window of a live page against simulated devices.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "../support/LanguageGuard.h"
#include "LinkFixture.h"
#include "app/ui/Ipv4Field.h"
#include "factorytest/ui/CTest.h"
#include "settings/ui/CDeviceParam.h"
#include "settings/ui/CNetwork.h"
#include "settings/ui/CParamSetting.h"
#include "settings/ParamRecord.h"

using namespace tarvo;
using tarvo::testing::findNamed;

namespace {

// Drives the settings window through its visible captions and checks both ends: what the widgets
// show, and which requests and bytes reached the simulated device in dev[]. Sending and answering
// run asynchronously, so a test first waits for a request count, a widget text or a message in
// op.shown before it compares anything. roundTrip backs the checks that nothing was sent, and
// settle backs the checks that need filled pages. The tests share the program-wide
// currentSlotIndex and g_paramRecord, so a page's showParamSetting must run before its window is
// fetched or used.
struct SettingsWindow : tarvo::testing::LinkFixture {
  QLineEdit* edit(QWidget* root, const char* caption) { return findNamed<QLineEdit>(root, caption); }
  QGroupBox* group(QWidget* root, const char* title) {
    for (auto* g : root->findChildren<QGroupBox*>())
      if (g->title() == title) return g;
    return nullptr;
  }
  QPushButton* button(QWidget* root, const char* caption) { return findNamed<QPushButton>(root, caption); }
  // Read Network Param, then wait until device d has it: every request sent before it has arrived.
  void roundTrip(CParamSetting* w, int d) {
    // Counted before the click: the window has already asked for the network record once at
    // creation, so waiting for a fixed total could end on that older request.
    size_t before = count(d, CMD_GET_NETWORK);
    button(w, "Read Network Param")->click();
    // An ASSERT returns without a value, so this helper has to be void. A failure ends the helper,
    // not the test that called it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(d, CMD_GET_NETWORK) >= before + 1; }, 3000));
  }
  // Read Network Param with a port only this reply carries, and wait until w shows it:
  // every reply the device sent before it has been handled by then.
  void settle(CParamSetting* w, int d) {
    {
      std::lock_guard<std::mutex> lock(dev[d]->mutex);
      // The port is a 32-bit integer at byte 48 of the network record. It stays 4321 on the device
      // afterwards, and the wait below proves something only while the page does not show 4321
      // yet, so call this once per window.
      put<int32_t>(dev[d]->settings.network, 48, 4321);
    }
    button(w, "Read Network Param")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit(w, "Port:")->text() == "4321"; }, 3000));
  }
};

TEST_F(SettingsWindow, OneWindowPerPageRequestsOnlyAtCreationFilledFromTheDevice) {
  auto* a = connectTo(0);
  ASSERT_NE(a, nullptr);
  a->part.showParamSetting();
  CParamSetting* w = a->part.paramSetting();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(currentSlotIndex.load(), a->index);
  EXPECT_EQ(w->windowTitle(), "Parameter Setting");
  ASSERT_EQ(w->tabs()->count(), 4);
  const char* titles[] = {"Network Setting", "Device Param Setting", "CH1 Param Setting", "CH2 Param Setting"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w->tabs()->tabText(i), titles[i]);
  EXPECT_EQ(w->tabs()->currentIndex(), 0);

  // Creation sends one network request and three parameter requests. Their arrival at the device
  // says nothing about the replies, hence the separate waits on widget texts below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return settingsCodes(0).size() == 4; }, 3000));
  EXPECT_EQ(settingsCodes(0), (std::vector<uint32_t>{CMD_GET_NETWORK, CMD_GET_PARAMS, CMD_GET_PARAMS, CMD_GET_PARAMS}));
  // The APN comes with the parameter record and the IP with the network record, so these two waits
  // cover both kinds of reply before the remaining fields are read without waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit(w, "APN:")->text() == "internet.movistar.es"; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return findNamed<Ipv4Field>(w, "IP:")->text() == "192.168.1.254"; }, 3000));
  EXPECT_EQ(edit(w, "MAC:")->text(), "00-1a-2b-3c-4d-5e");
  EXPECT_EQ(edit(w, "Device Name:")->text(), "TARVO-BUS-0417");
  EXPECT_EQ(edit(w, "UTC:")->text(), "-5");
  EXPECT_EQ(findNamed<QComboBox>(w, "RS485:")->currentText(), "9600");
  // The whole reply is the program's record, channel parts included.
  EXPECT_EQ(g_paramRecord.get().toBytes(), dev[0]->settings.params);

  // Pressing again shows the same window and asks for nothing.
  w->close();
  EXPECT_FALSE(w->isVisible());
  // An unsaved edit serves as a marker: if reopening refilled the pages from the record or the
  // device, this text would be lost.
  edit(w, "APN:")->setText("edited, not saved");
  a->part.showParamSetting();
  EXPECT_EQ(a->part.paramSetting(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(edit(w, "APN:")->text(), "edited, not saved");
  // A request sent by reopening would have reached the device before this one, so the count of
  // three below is final and not merely early.
  roundTrip(w, 0);
  EXPECT_EQ(count(0, CMD_GET_PARAMS), 3u);
}

TEST_F(SettingsWindow, DisconnectedWindowShowsStartValuesAndSendsNothing) {
  tarvo::testing::SettingsOnlyPage page(4, &table->slot(4));  // a slot that never connected
  // The record is global and may still hold what an earlier test's device sent. Resetting it
  // before the window is created makes the start values below independent of test order.
  g_paramRecord.replace(ParamRecord{});
  page.part.showParamSetting();
  CParamSetting* w = page.part.paramSetting();
  EXPECT_EQ(currentSlotIndex.load(), 4);
  EXPECT_TRUE(findNamed<Ipv4Field>(w, "IP:")->isBlank());
  EXPECT_EQ(edit(w, "Port:")->text(), "0");
  EXPECT_EQ(edit(w, "Server Port:")->text(), "0");
  EXPECT_EQ(findNamed<QComboBox>(w, "RS232:")->currentText(), "19200");
  EXPECT_EQ(findNamed<QComboBox>(w, "ClearTime:")->currentText(), "None");
  EXPECT_EQ(findNamed<QComboBox>(w, "External:")->currentText(), "485");
  EXPECT_EQ(findNamed<QComboBox>(w, "Internal:")->currentText(), "None");
  EXPECT_EQ(findNamed<QComboBox>(w, "IO1: open level")->currentText(), "High level - Open");
  EXPECT_EQ(findNamed<QComboBox>(w, "IO3: open level")->currentText(), "On - Open");
  EXPECT_FALSE(findNamed<QComboBox>(w, "IO1: mode")->isEnabled());
  EXPECT_TRUE(findNamed<QComboBox>(w, "IO2: function")->isEnabled());
  EXPECT_FALSE(findNamed<QComboBox>(w, "IO3: function")->isEnabled());
  EXPECT_EQ(edit(w, "SYNC Time:")->text(), "60");

  // The IP field is still blank, so the network Set stops at its own check and shows a message
  // even though no device is connected.
  button(w, "Set Network Param")->click();
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(op.shown[0].text, "IP Error");
  EXPECT_EQ(op.shown[0].modality, Modality::System);

  // Set while disconnected still writes the record; it goes out with a later Set.
  edit(w, "UTC:")->setText("-5");
  button(w, "Set Device Param")->click();
  // Still the one message from the network Set: the device Set passed its checks and reported
  // nothing.
  EXPECT_EQ(op.shown.size(), 1u);
  ParamRecord r = g_paramRecord.get();
  // The UTC offset is stored as one signed byte: -5 becomes 256 - 5 = 251, which is 0xFB.
  EXPECT_EQ(r.bytes[280], 0xFB);
  EXPECT_EQ(r.bytes[47], 3);
  EXPECT_EQ(r.bytes[0], 0);
}

TEST_F(SettingsWindow, SetSendsTheEditedRecordAndFailedChecksSendNothing) {
  auto* a = connectTo(0);
  a->part.showParamSetting();
  CParamSetting* w = a->part.paramSetting();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settingsCodes(0).size() == 4; }, 3000));
  settle(w, 0);  // the three replies 15 of the opening have refilled the pages by now
  ASSERT_EQ(edit(w, "APN:")->text(), "internet.movistar.es");
  Bytes seeded = dev[0]->settings.params;

  // Failing checks: nothing goes out.
  auto* address = edit(w, "Device Addr:");
  // 256 is the first value above the allowed range of 0 to 255. The 9 typed afterwards stays in
  // the field and turns up in the good Set as byte 276.
  address->setText("256");
  button(w, "Set Device Param")->click();
  EXPECT_EQ(op.shown.back().text, "Please enter an integer between 0 and 255.");
  address->setText("9");
  findNamed<QComboBox>(w, "Internal:")->setCurrentIndex(3);
  button(w, "Set Device Param")->click();
  EXPECT_EQ(op.shown.back().text, "Data comm configure set error!");
  // Puts back a choice that passes, so the next Set can fail only on the APN. Index 1 is also what
  // the good Set later stores in byte 48.
  findNamed<QComboBox>(w, "Internal:")->setCurrentIndex(1);
  edit(w, "APN:")->setText(QString(41, 'a'));
  button(w, "Set Device Param")->click();
  EXPECT_EQ(op.shown.back().text,
            "APN: enter no more than 39 bytes (the 40-byte field ends with a zero byte; a Chinese character takes 2).");
  // Had a refused Set sent anything, it would have arrived ahead of this read, so a count of zero
  // here is conclusive.
  roundTrip(w, 0);
  EXPECT_EQ(count(0, CMD_SET_PARAMS), 0u);

  // A good Set: the edited fields change, everything else goes back as the device sent it.
  edit(w, "APN:")->setText("orange.es");
  edit(w, "UTC:")->setText("2");
  size_t shown = op.shown.size();
  button(w, "Set Device Param")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return op.shown.size() == shown + 1; }, 3000));
  EXPECT_EQ(op.shown.back().text, "Detect parameter set succeed.");
  EXPECT_EQ(op.shown.back().modality, Modality::System);
  Bytes stored;
  {
    std::lock_guard<std::mutex> lock(dev[0]->mutex);
    stored = dev[0]->settings.params;
  }
  // The expectation starts from the bytes the device held before the edits, so a Set that disturbs
  // a field nobody touched fails the comparison.
  Bytes want = seeded;
  const char apn[] = "orange.es";
  // All 40 bytes are cleared first because the old APN is longer: "internet.movistar.es" has 20
  // characters and "orange.es" has 9, so a leftover tail in the stored field must count as an
  // error. The copy leaves out the literal's ending zero, which the fill already supplies.
  std::fill(want.begin() + 56, want.begin() + 96, 0);
  std::copy(apn, apn + 9, want.begin() + 56);
  want[48] = 1;   // Internal "232-1"
  want[276] = 9;  // device address
  want[280] = 2;  // UTC
  // Has to be an ASSERT: the loop below indexes both vectors up to want.size().
  ASSERT_EQ(stored.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(stored[i], want[i]) << "byte " << i;

  // Network Set: the record as shown, with the password the page never showed.
  edit(w, "Port:")->setText("9012");
  QLineEdit* lastOctet = findNamed<Ipv4Field>(w, "IP:")->octet(3);
  // Selecting the old 254 makes the typed digits replace it instead of adding to it.
  lastOctet->selectAll();
  QTest::keyClicks(lastOctet, "300");  // an octet above 255 is never held: the last 0 is refused
  ASSERT_EQ(lastOctet->text(), "30");
  shown = op.shown.size();
  button(w, "Set Network Param")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return op.shown.size() == shown + 1; }, 3000));
  EXPECT_EQ(op.shown.back().text, "Network parameter set succeed.");
  // Held until the test ends, which works because nothing after it waits for the device.
  std::lock_guard<std::mutex> lock(dev[0]->mutex);
  NetworkParamRecord n = NetworkParamRecord::decode(dev[0]->settings.network);
  EXPECT_EQ(n.port, 9012);
  EXPECT_EQ(n.deviceIp, 0xC0A8011Eu);  // 192.168.1.30, as shown
  EXPECT_EQ(n.password, "tarvo-admin");
  EXPECT_EQ(n.deviceName, "TARVO-BUS-0417");
  EXPECT_EQ(n.serverIp, 0x0A141E28u);
}

// Bytes that are not valid GBK are shown one character per byte, and that display cannot simply be
// encoded again: é typed as text is the two GBK bytes A8 A6, while the name here holds the single
// byte E9. An untouched field must therefore send back its original bytes, and only edited text
// goes through encoding and the length check.
TEST_F(SettingsWindow, TextsLeftAsShownGoBackByteForByteAndUnfitOnesAreRefused) {
  const std::string name = "Caf\xE9 \xFF", id = "bus\xA8\xA6", dns = "\xB2\xE2\xCA\xD4";
  // 39 + 1 = 40 bytes, one more than the page accepts for a typed APN. The later device Set must
  // still succeed, since nobody edited this field.
  const std::string apn = std::string(39, 'x') + '\xFF';  // no GBK, filling its field with no ending zero
  auto field = [](const Bytes& b, size_t offset, size_t width) {
    return std::string(b.begin() + offset, b.begin() + offset + width);
  };
  auto padded = [](std::string s, size_t width) {
    s.resize(width, '\0');
    return s;
  };
  {
    // The odd bytes go in before connecting, so the very first replies already carry them.
    std::lock_guard<std::mutex> lock(dev[0]->mutex);
    Bytes& n = dev[0]->settings.network;
    std::fill(n.begin() + 116, n.begin() + 180, 0);
    std::copy(name.begin(), name.end(), n.begin() + 116);
    // Clears two neighbouring 32-byte fields in one go: the id at 232 and the DNS name at 264.
    std::fill(n.begin() + 232, n.begin() + 296, 0);
    std::copy(id.begin(), id.end(), n.begin() + 232);
    std::copy(dns.begin(), dns.end(), n.begin() + 264);
    std::copy(apn.begin(), apn.end(), dev[0]->settings.params.begin() + 56);
  }
  auto* a = connectTo(0);
  a->part.showParamSetting();
  CParamSetting* w = a->part.paramSetting();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settingsCodes(0).size() == 4; }, 3000));
  settle(w, 0);
  ASSERT_EQ(edit(w, "Device Name:")->text(), QString::fromUtf8("Caf\xC3\xA9 \xC3\xBF"));
  ASSERT_EQ(edit(w, "DNS:")->text(), QString::fromUtf8("测试"));
  ASSERT_EQ(edit(w, "APN:")->text(), QString(39, 'x') + QChar(0xFF));

  // The operator changes the port and the UTC offset only.
  edit(w, "Port:")->setText("9012");
  size_t shown = op.shown.size();
  button(w, "Set Network Param")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return op.shown.size() == shown + 1; }, 3000));
  EXPECT_EQ(op.shown.back().text, "Network parameter set succeed.");
  edit(w, "UTC:")->setText("2");
  button(w, "Set Device Param")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return op.shown.size() == shown + 2; }, 3000));
  EXPECT_EQ(op.shown.back().text, "Detect parameter set succeed.");
  {
    std::lock_guard<std::mutex> lock(dev[0]->mutex);
    const Bytes& n = dev[0]->settings.network;
    // 9012 is 0x2334, stored low byte first as 34 23 00 00. The explicit length of 4 is needed
    // because a string built from the bare literal would stop at the first zero.
    EXPECT_EQ(field(n, 48, 4), std::string("\x34\x23\0\0", 4));  // 9012
    EXPECT_EQ(field(n, 116, 64), padded(name, 64));
    EXPECT_EQ(field(n, 232, 32), padded(id, 32));
    EXPECT_EQ(field(n, 264, 32), padded(dns, 32));
    EXPECT_EQ(field(dev[0]->settings.params, 56, 40), apn);
    EXPECT_EQ(dev[0]->settings.params[280], 2);
  }

  // A typed character GBK has no place for: refused, naming the field, and nothing goes out.
  edit(w, "Device Name:")->setText(QString::fromUtf8("Caf\xC3\xA9 \xE2\x9C\x93"));
  button(w, "Set Network Param")->click();
  EXPECT_EQ(op.shown.back().text,
            "Device Name: the device cannot store the character \"\xE2\x9C\x93\"; type another in its place.");
  // This character lies outside the 16-bit range, so QString holds it as two code units. The
  // message must quote both together, not half a character.
  edit(w, "WIFI Hotspot:")->setText(QString::fromUtf8("\xF0\x9F\x98\x80"));
  button(w, "Set Device Param")->click();
  EXPECT_EQ(op.shown.back().text,
            "WIFI Hotspot: the device cannot store the character \"\xF0\x9F\x98\x80\"; type another in its place.");
  // Two successes and two refusals since the count was taken. The counts below then show that only
  // the two successful Sets reached the device.
  EXPECT_EQ(op.shown.size(), shown + 4);
  roundTrip(w, 0);
  EXPECT_EQ(count(0, CMD_SET_NETWORK), 1u);
  EXPECT_EQ(count(0, CMD_SET_PARAMS), 1u);
}

TEST(DeviceParamTexts, SpanishCombinationSizeKeepsItsEnye) {
  const tarvo::testing::LanguageGuard language;
  tarvo::testing::app();
  setLanguageId(0);
  CDeviceParam page;
  // The language changes after the page was built, so the caption is found only if an existing
  // page updates its texts.
  setLanguageId(2);
  EXPECT_NE(findNamed<QLineEdit>(&page, QString::fromUtf8("Emp Tamaño:")), nullptr);
}

TEST_F(SettingsWindow, CurrentSlotFollowsTheLastPress) {
  auto* a = connectTo(0);
  auto* b = connectTo(1);
  ASSERT_TRUE(a && b);
  a->part.showParamSetting();
  // All four opening requests must have reached device 0 before the current slot moves, because
  // its network count is later expected to be exactly 1.
  ASSERT_TRUE(QTest::qWaitFor([&] { return settingsCodes(0).size() == 4; }, 3000));
  CParamSetting* wa = a->part.paramSetting();
  // Opening another page's system test moves the current slot without creating a settings window
  // for that page.
  b->part.showSystemTest();
  EXPECT_EQ(currentSlotIndex.load(), b->index);
  EXPECT_EQ(b->part.paramSetting(), nullptr);

  // A's window now sends to B's slot.
  roundTrip(wa, 1);
  EXPECT_EQ(count(0, CMD_GET_NETWORK), 1u);

  b->part.showParamSetting();
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(1, CMD_GET_PARAMS) == 3; }, 3000));
  EXPECT_NE(b->part.paramSetting(), wa);
  // Showing an existing window again makes its page's slot current, so the same Read button now
  // reaches device 0 instead of device 1.
  a->part.showParamSetting();
  EXPECT_EQ(currentSlotIndex.load(), a->index);
  roundTrip(wa, 0);
  EXPECT_EQ(count(0, CMD_GET_PARAMS), 3u);  // shown again, nothing asked
}

}  // namespace

// The window is as tall as the page shown needs (within the screen), never half empty.
TEST_F(SettingsWindow, SizedToThePageShown) {
  auto* a = connectTo(0);
  ASSERT_NE(a, nullptr);
  a->part.showParamSetting();
  CParamSetting* w = a->part.paramSetting();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  int cap = w->screen()->availableGeometry().height() - 80;
  // The window opens on tab 0, so the first pass checks its initial size. Coming back to 0 at the
  // end catches a height left over from tab 3.
  for (int i : {0, 2, 1, 3, 0}) {
    w->tabs()->setCurrentIndex(i);
    auto* area = qobject_cast<QScrollArea*>(w->tabs()->currentWidget());
    ASSERT_NE(area, nullptr);
    int need = area->widget()->sizeHint().height();
    // The window fits the tab once its layout has run: the tab whole, or the screen's height.
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->viewport()->height() == need || w->height() == cap; }, 5000));
    if (w->height() < cap) {
      EXPECT_EQ(area->viewport()->height(), need) << "tab " << i << ": window " << w->height();
    } else {
      EXPECT_EQ(w->height(), cap) << "tab " << i;
      EXPECT_LT(area->viewport()->height(), need) << "tab " << i << " fills the screen only when it needs it";
      EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << "tab " << i;
    }
    // Checked for both outcomes: the vertical scroll bar takes width from the viewport, and the
    // page must still get its minimum width.
    EXPECT_GE(area->viewport()->width(), area->widget()->minimumSizeHint().width()) << "tab " << i;
  }
}
