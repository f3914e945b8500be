#pragma once
// The system test window: single test commands for the factory (codes 29-36, 39, 50).
#include <array>

#include "app/ui/TopWindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tarvo {

class CTest : public TopWindow {
  Q_OBJECT
 public:
  explicit CTest(QWidget* parent = nullptr);

  void onSwitchChosen(int input);     // a click on either radio button of input 1..4
  void onInputTest(int input);        // codes 29..32
  void onPlainTest(uint32_t code);    // 33, 34 (outputs), 35, 36 (serial ports)
  void onDebugOption();               // 39
  void onAddPassengers(int channel);  // 50, channel 1 or 2

  int switchPosition(int input) const { return switches_[input - 1]; }
  QLabel* inputText(int input) const { return inputText_[input - 1]; }

 private:
  // Takes the switch positions and the passenger number from the controls; false when the
  // number is not an integer (the message is shown, the switches are taken all the same).
  bool takeValues();

  std::array<int, 4> switches_{};  // 0 ON, 1 OFF
  int32_t passengers_ = 1;
  QRadioButton* on_[4];
  QRadioButton* off_[4];
  QLabel* inputText_[4];
  QCheckBox* debug_[6];
  QLineEdit* passengerNumber_;
  QCheckBox* passengerTicked_;
};

}  // namespace tarvo
