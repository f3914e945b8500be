#pragma once
// A window of its own that is neither a dialog nor the main window (All Devices, the settings
// window, the system test window). Qt shows a plain QWidget window to assistive technology as a
// "filler", a part of some window; this one is a window (a frame), named by its title.
#include <QWidget>

namespace tarvo {

class TopWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TopWindow(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* e) override;  // Escape closes it, as it closes a dialog
};

}  // namespace tarvo
