/*
 * Builds a window of hardware test controls and turns a click on a test button into a single
 * command. The constructor lays out the groups and wires the buttons to the handlers; a handler
 * reads the controls it needs, gets its payload from the TestCommands functions and passes it to
 * the sender of the current slot. When currentSlotSender() gives null, the click sends nothing.
 * takeValues() copies the controls into switches_ and passengers_, so the handlers call it before
 * they use either. Handlers count inputs and channels from 1, the arrays and the payload from 0.
 */
#include "factorytest/ui/CTest.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/Operator.h"
#include "app/Texts.h"
#include "factorytest/TestCommands.h"
#include "link/PacketHeader.h"
#include "link/Requests.h"
#include "app/ui/CurrentSlot.h"
#include "settings/FieldChecks.h"
#include "app/ui/FormLayout.h"

namespace tarvo {

namespace {

// The button is returned without a parent: the layout it is added to hands it to the group box,
// which then deletes it. The caption doubles as the accessible name.
QPushButton* button(const char* es, const char* zh, const char* en) {
  auto* b = new QPushButton(qs(pickText(es, zh, en)));
  b->setAccessibleName(b->text());
  return b;
}

QLabel* text(const QString& t) {
  auto* l = plainLabel(t);
  l->setAccessibleName(t);
  return l;
}

}  // namespace

CTest::CTest(QWidget* parent) : TopWindow(parent) {
  setWindowTitle(qs(pickText("System Test", "系统测试", "System Test")));
  auto* page = new QGridLayout(this);

  auto* uart = new QGroupBox(qs(pickText("UART", "串口", "UART")));
  auto* ug = new QGridLayout(uart);
  auto* rs232 = button("Test RS232", "测试 RS232", "Test RS232");
  auto* rs485 = button("Test RS485", "测试 RS485", "Test RS485");
  ug->addWidget(text("RS232:"), 0, 0);
  ug->addWidget(rs232, 0, 1);
  ug->addWidget(text("RS485:"), 1, 0);
  ug->addWidget(rs485, 1, 1);
  connect(rs232, &QPushButton::clicked, this, [this] { onPlainTest(CMD_TEST_35); });
  connect(rs485, &QPushButton::clicked, this, [this] { onPlainTest(CMD_TEST_36); });
  page->addWidget(uart, 0, 0);

  // Two texts for each caption: the Es one is passed to pickText() as the English one too.
  struct InputTexts {
    const char *groupEs, *groupZh, *onEs, *onZh, *offEs, *offZh, *testEs, *testZh;
  };
  const InputTexts inputs[4] = {
      {"IO Input1", "IO 输入1", "Switch3 ON", "拨码开发3 ON", "Switch3 OFF", "拨码开发3 OFF", "IO1 Test", "IO1 测试"},
      {"IO Input2", "IO 输入2", "Switch4 ON", "拨码开发4 ON", "Switch4 OFF", "拨码开发4 OFF", "IO2 Test", "IO2 测试"},
      {"IO Input3", "IO 输入3", "Switch5 ON", "拨码开发5 ON", "Switch5 OFF", "拨码开发5 OFF", "IO3 Test", "IO3 测试"},
      {"IO Input4", "IO 输入4", "Switch6 ON", "拨码开发6 ON", "Switch6 OFF", "拨码开发6 OFF", "IO4 Test", "IO4 测试"},
  };
  for (int n = 0; n < 4; ++n) {
    const InputTexts& t = inputs[n];
    auto* group = new QGroupBox(qs(pickText(t.groupEs, t.groupZh, t.groupEs)));
    auto* g = new QGridLayout(group);
    on_[n] = new QRadioButton(qs(pickText(t.onEs, t.onZh, t.onEs)));
    off_[n] = new QRadioButton(qs(pickText(t.offEs, t.offZh, t.offEs)));
    on_[n]->setAccessibleName(on_[n]->text());
    off_[n]->setAccessibleName(off_[n]->text());
    // The ids repeat the switch positions, 0 ON and 1 OFF, but takeValues() works them out from
    // off_ and does not ask the group.
    auto* pair = new QButtonGroup(group);
    pair->addButton(on_[n], 0);
    pair->addButton(off_[n], 1);
    // ON agrees with the zeros switches_ starts with and with the text for position 0 set next, so
    // the three match before the first click. setChecked() does not emit clicked, so no handler
    // runs here.
    on_[n]->setChecked(true);
    inputText_[n] = plainLabel(qs(inputTestText(n + 1, 0)));
    auto* test = button(t.testEs, t.testZh, t.testEs);
    g->addWidget(on_[n], 0, 0);
    g->addWidget(off_[n], 0, 1);
    g->addWidget(inputText_[n], 1, 0);
    g->addWidget(test, 1, 1);
    // n is captured by value, as the loop variable is gone by the time of a click.
    connect(on_[n], &QRadioButton::clicked, this, [this, n] { onSwitchChosen(n + 1); });
    connect(off_[n], &QRadioButton::clicked, this, [this, n] { onSwitchChosen(n + 1); });
    connect(test, &QPushButton::clicked, this, [this, n] { onInputTest(n + 1); });
    // Two groups to a row, below the UART and output groups in row 0: n = 2 gives row 2, column 0,
    // and n = 3 gives row 2, column 1.
    page->addWidget(group, 1 + n / 2, n % 2);
  }

  auto* output = new QGroupBox(qs(pickText("IO Output", "IO 输出", "IO Output")));
  auto* og = new QGridLayout(output);
  auto* out1 = button("IO1 Test", "IO1 测试", "IO1 Test");
  auto* out2 = button("IO2 Test", "IO2 测试", "IO2 Test");
  // The output buttons share their captions with the input tests; the row text tells them apart.
  out1->setAccessibleName(qs(pickText("IO Output1:", "IO 输出1:", "IO Output1:")) + " " + out1->text());
  out2->setAccessibleName(qs(pickText("IO Output2:", "IO 输出2:", "IO Output2:")) + " " + out2->text());
  og->addWidget(text(qs(pickText("IO Output1:", "IO 输出1:", "IO Output1:"))), 0, 0);
  og->addWidget(out1, 0, 1);
  og->addWidget(text(qs(pickText("IO Output2:", "IO 输出2:", "IO Output2:"))), 1, 0);
  og->addWidget(out2, 1, 1);
  connect(out1, &QPushButton::clicked, this, [this] { onPlainTest(CMD_TEST_33); });
  connect(out2, &QPushButton::clicked, this, [this] { onPlainTest(CMD_TEST_34); });
  page->addWidget(output, 0, 1);

  auto* debug = new QGroupBox;
  auto* dg = new QGridLayout(debug);
  const char* options[6][2] = {{"Track Frame:", "跟踪框:"},  {"Counter:", "当前计数:"},
                               {"Cost:", "算法耗时:"},       {"Disp Value:", "视差值:"},
                               {"Disp Image:", "视差图像:"}, {"Remap Image:", "校正图像:"}};
  // The order of the options is the order debugOptionPayload() expects, since onDebugOption()
  // copies debug_[i] to boxes[i]. Moving a row here would change which option is sent.
  for (int i = 0; i < 6; ++i) {
    debug_[i] = new QCheckBox;
    // Three options to a row, two grid columns apart: i = 4 lands in row 1, column 2.
    addLabelled(dg, i / 3, (i % 3) * 2, qs(pickText(options[i][0], options[i][1], options[i][0])), debug_[i]);
  }
  auto* debugButton = button("Debug Option", "设置调试参数", "Debug Option");
  dg->addWidget(debugButton, 2, 4, 1, 2);
  connect(debugButton, &QPushButton::clicked, this, &CTest::onDebugOption);
  page->addWidget(debug, 3, 0, 1, 2);

  auto* count = new QGroupBox;
  auto* cg = new QHBoxLayout(count);
  passengerNumber_ = new QLineEdit("1");
  passengerNumber_->setAccessibleName(qs(pickText("Número de pasajeros", "人数", "Passenger number")));
  passengerTicked_ = new QCheckBox("进人数");
  passengerTicked_->setAccessibleName(passengerTicked_->text());
  passengerTicked_->setChecked(true);
  auto* add1 = button("ADDCH1", "通道1添加人数", "ADDCH1");
  auto* add2 = button("ADDCH2", "通道2添加人数", "ADDCH2");
  cg->addWidget(passengerNumber_);
  cg->addWidget(passengerTicked_);
  cg->addWidget(add1);
  cg->addWidget(add2);
  connect(add1, &QPushButton::clicked, this, [this] { onAddPassengers(1); });
  connect(add2, &QPushButton::clicked, this, [this] { onAddPassengers(2); });
  page->addWidget(count, 4, 0, 1, 2);
  // Row 5 is empty and takes up the spare height, which keeps the groups together at the top.
  page->setRowStretch(5, 1);
}

bool CTest::takeValues() {
  for (int n = 0; n < 4; ++n) switches_[n] = off_[n]->isChecked() ? 1 : 0;
  int32_t number = 0;
  // The whole int32_t range is accepted, negative numbers included; an empty message means the
  // text was a valid integer.
  std::string message = checkInteger(passengerNumber_->text().toStdString(), INT32_MIN, INT32_MAX, number);
  if (!message.empty()) {
    theOperator().info(message, Modality::Window);
    passengerNumber_->setFocus();
    return false;
  }
  // Reached only with a valid number, so after a refusal passengers_ still holds the last one
  // accepted.
  passengers_ = number;
  return true;
}

void CTest::onSwitchChosen(int input) {
  // The result is not needed: a bad passenger number shows its message, but the text below still
  // follows the switch.
  takeValues();
  inputText_[input - 1]->setText(qs(inputTestText(input, switches_[input - 1])));
}

void CTest::onInputTest(int input) {
  takeValues();  // the passenger number is not part of this payload: a bad one does not stop the test
  if (PacketSender* s = currentSlotSender())
    sendTestCommand(*s, inputTestCode(input), inputTestPayload(switches_[input - 1]));
}

void CTest::onPlainTest(uint32_t code) {
  if (PacketSender* s = currentSlotSender()) sendTestCommand(*s, code);
}

void CTest::onDebugOption() {
  std::array<bool, 6> boxes{};
  // The ticks are passed on as they stand. The rule that Remap Image goes alone is applied in
  // debugOptionPayload(), so the boxes on screen can show more than is sent.
  for (int i = 0; i < 6; ++i) boxes[i] = debug_[i]->isChecked();
  if (PacketSender* s = currentSlotSender()) sendTestCommand(*s, CMD_TEST_39, debugOptionPayload(boxes));
}

void CTest::onAddPassengers(int channel) {
  PacketSender* s = currentSlotSender();
  // The sender is looked up first, so without one the operator gets no message about the number. A
  // bad number stops the command here, unlike in onInputTest(), because it is part of the payload.
  if (!s || !takeValues()) return;
  // Channel 2 goes out as 1.
  sendTestCommand(*s, CMD_TEST_50, passengerCountPayload(passengerTicked_->isChecked(), channel - 1, passengers_));
}

}  // namespace tarvo
