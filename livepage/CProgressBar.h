#pragma once
// The one progress window of the program, driven by g_processCtrl.
// All functions run on the UI thread.
#include <QDialog>

class QProgressBar;
class QTimer;

namespace tarvo {

class CProgressBar : public QDialog {
  Q_OBJECT
 public:
  CProgressBar();
  void moveToCurrent();  // bar to g_processCtrl.curPos

 private:
  void tick();
  QProgressBar* bar_;
  QTimer* timer_;
};

// Opens the window when none is open (range and position from g_processCtrl) and shows it.
void openProgressWindow();
// Closes the window when one is open; returns whether one was open.
bool closeProgressWindow();
bool progressWindowOpen();
// Moves the bar of the open window to curPos (PAGE_NOTIFY 2).
void moveProgressWindow();
CProgressBar* progressWindow();

}  // namespace tarvo
