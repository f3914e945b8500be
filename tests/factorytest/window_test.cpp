// The system test window against a simulated device.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "../settings/LinkFixture.h"
#include "factorytest/ui/CTest.h"

using namespace tarvo;
using tarvo::testing::findNamed;

namespace {

// Tests call open() first: page and w are null until then, and click() and tick() look their
// controls up by caption inside w.
struct TestWindow : tarvo::testing::LinkFixture {
  tarvo::testing::SettingsOnlyPage* page = nullptr;
  CTest* w = nullptr;
  void open() {
    page = connectTo(0);
    ASSERT_NE(page, nullptr);
    page->part.showSystemTest();
    w = page->part.systemTest();
    ASSERT_NE(w, nullptr);
  }
  void click(const char* caption) {
    // QAbstractButton is the common base of push buttons and radio buttons, so "Test RS232" and
    // "Switch4 OFF" go through the same helper.
    auto* b = findNamed<QAbstractButton>(w, caption);
    ASSERT_NE(b, nullptr) << caption;
    b->click();
  }
  void tick(const char* caption, bool on) { findNamed<QCheckBox>(w, caption)->setChecked(on); }
  // Waits until the device holds n test commands.
  std::vector<sim::SettingsSim::TestCommand> waitFor(size_t n) {
    // qWaitFor keeps the event loop running while it polls, for up to 3 seconds. The test is >=,
    // so surplus commands end the wait too; callers check the exact count themselves.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tests(0).size() >= n; }, 3000));
    return tests(0);
  }
};

TEST_F(TestWindow, StartStateAndSwitchTexts) {
  open();
  EXPECT_EQ(currentSlotIndex.load(), page->index);
  EXPECT_EQ(w->windowTitle(), "System Test");
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(w->switchPosition(n), 0);
  // Position 0 above is the ON side: the OFF side goes out as 1 in the payloads of the next test.
  EXPECT_TRUE(findNamed<QRadioButton>(w, "Switch4 ON")->isChecked());
  EXPECT_EQ(w->inputText(2)->text(), "IO2 IN Earthing Test");
  EXPECT_EQ(findNamed<QLineEdit>(w, "Passenger number")->text(), "1");
  EXPECT_TRUE(findNamed<QCheckBox>(w, "进人数")->isChecked());
  EXPECT_FALSE(findNamed<QCheckBox>(w, "Remap Image:")->isChecked());

  click("Switch4 OFF");
  EXPECT_EQ(w->inputText(2)->text(), "IO2 Input 5~25V Test");
  // The neighbours must keep their texts: a switch rewrites the line of its own input, here
  // Switch4 and IO2.
  EXPECT_EQ(w->inputText(1)->text(), "IO1 IN Earthing Test");
  EXPECT_EQ(w->inputText(3)->text(), "IO3 IN Earthing Test");
  click("Switch4 ON");
  EXPECT_EQ(w->inputText(2)->text(), "IO2 IN Earthing Test");

  // Closing hides; the next press shows the same window as it was.
  click("Switch5 OFF");
  w->close();
  page->part.showSystemTest();
  EXPECT_EQ(page->part.systemTest(), w);
  EXPECT_TRUE(findNamed<QRadioButton>(w, "Switch5 OFF")->isChecked());
}

TEST_F(TestWindow, EachButtonSendsItsPayload) {
  open();
  // The steps share one window and run in order, so switches and ticks set by one step still hold
  // in the next.
  struct Step {
    void (*act)(TestWindow&);
    uint32_t code;
    Bytes payload;
  };
  const Step steps[] = {
      {[](TestWindow& t) { t.click("Test RS232"); }, 35, {}},
      {[](TestWindow& t) { t.click("Test RS485"); }, 36, {}},
      {[](TestWindow& t) { t.click("IO Output1: IO1 Test"); }, 33, {}},
      {[](TestWindow& t) { t.click("IO Output2: IO2 Test"); }, 34, {}},
      {[](TestWindow& t) {
         // OFF travels as a 32-bit little-endian 1, hence {1, 0, 0, 0}; the untouched switch of
         // IO1 sends four zero bytes below.
         t.click("Switch4 OFF");
         t.click("IO2 Test");
       },
       30,
       {1, 0, 0, 0}},
      {[](TestWindow& t) { t.click("IO1 Test"); }, 29, {0, 0, 0, 0}},
      {[](TestWindow& t) {
         t.click("Switch6 OFF");
         t.click("IO4 Test");
       },
       32,
       {1, 0, 0, 0}},
      {[](TestWindow& t) { t.click("Debug Option"); }, 39, {0, 0, 0, 0, 0, 0}},
      {[](TestWindow& t) {
         // With all six boxes ticked the remap byte goes out alone: the five others are sent as 0
         // although they are ticked.
         for (const char* c : {"Track Frame:", "Counter:", "Cost:", "Disp Value:", "Disp Image:", "Remap Image:"})
           t.tick(c, true);
         t.click("Debug Option");
       },
       39,
       {0, 0, 0, 0, 0, 1}},
      {[](TestWindow& t) {
         // With remap off the four boxes still ticked from the step before show up again, one byte
         // each in caption order, and Cost is the 0 in third place.
         t.tick("Remap Image:", false);
         t.tick("Cost:", false);
         t.click("Debug Option");
       },
       39,
       {1, 1, 0, 1, 1, 0}},
      {[](TestWindow& t) {
         // Three little-endian 32-bit numbers: ADDCH2 with the box ticked gives 1 and 1, then the
         // 5 typed here.
         findNamed<QLineEdit>(t.w, "Passenger number")->setText("5");
         t.click("ADDCH2");
       },
       50,
       {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}},
      {[](TestWindow& t) {
         // A negative number is accepted and sent in two's complement: -3 is 0xFFFFFFFD, so the
         // bytes are FD FF FF FF.
         findNamed<QLineEdit>(t.w, "Passenger number")->setText("-3");
         t.tick("进人数", false);
         t.click("ADDCH1");
       },
       50,
       {0, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}},
  };
  size_t n = 0;
  for (const Step& s : steps) {
    s.act(*this);
    // Waiting after each step makes back() the command of this step; the exact count below catches
    // a step that sends twice.
    auto got = waitFor(++n);
    ASSERT_EQ(got.size(), n);
    EXPECT_EQ(got.back().code, s.code) << "step " << n;
    EXPECT_EQ(got.back().payload, s.payload) << "step " << n;
  }
  EXPECT_TRUE(op.shown.empty());
}

TEST_F(TestWindow, BadPassengerNumberStopsOnlyTheCountCommand) {
  open();
  findNamed<QLineEdit>(w, "Passenger number")->setText("abc");
  click("ADDCH1");
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(op.shown[0].text, "Please enter an integer.");
  click("IO3 Test");  // goes on after the same message
  EXPECT_EQ(op.shown.size(), 2u);
  // The first command to arrive is the one of IO3, which shows that the ADDCH1 click sent nothing.
  auto got = waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, CMD_TEST_31);
}

TEST_F(TestWindow, NothingIsSentWhileTheSlotIsDisconnected) {
  open();
  DeviceSlot& slot = table->slot(page->index);
  slot.connected = 0;  // as the link shows it between a drop and the next connect
  for (const char* c : {"Test RS232", "Test RS485", "IO1 Test", "IO2 Test", "IO3 Test", "IO4 Test",
                        "IO Output1: IO1 Test", "IO Output2: IO2 Test", "Debug Option", "ADDCH1", "ADDCH2"})
    click(c);
  slot.connected = 1;
  // Nothing can be waited for when nothing is sent, so a command sent after reconnecting marks the
  // point up to which the device must have stayed silent.
  click("Test RS485");  // the first command to arrive must be this one
  auto got = waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, CMD_TEST_36);
  // The clicks made while disconnected are dropped without a message to the operator.
  EXPECT_TRUE(op.shown.empty());
}

}  // namespace
