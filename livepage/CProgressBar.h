#pragma once
// The one progress window of the program, driven by g_processCtrl and shared by every page.
// All functions run on the UI thread.
#include <QDialog>

class QProgressBar;
class QTimer;

namespace tarvo {

class PageContext;

class CProgressBar : public QDialog {
  Q_OBJECT
 public:
  CProgressBar();
  void moveToCurrent();  // bar to g_processCtrl.curPos
  // How often the open window moves its bar to g_processCtrl.curPos by itself.
  static constexpr int FOLLOW_MS = 100;

 private:
  void tick();
  QProgressBar* bar_;
  QTimer* timer_;
  QTimer* follow_;
};

// Opens the window when none is open and shows it. Its range and position come from
// g_processCtrl now; the range stays while it is open. `owner` is the page whose work opened it.
void openProgressWindow(const PageContext* owner);
// Closes the window when one is open and was opened by `owner`; returns whether it did. Another
// page's work (a Disconnect, an export ending) leaves a window it did not open alone.
bool closeProgressWindow(const PageContext* owner);
bool progressWindowOpen();
// Moves the bar of the open window to curPos (PAGE_NOTIFY 2).
void moveProgressWindow();
CProgressBar* progressWindow();

}  // namespace tarvo
