#pragma once
// The one progress window of the program, driven by g_processCtrl and shared by every page.
// All functions run on the UI thread.
#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace tarvo {

class PageContext;

class CProgressBar : public QDialog {
  Q_OBJECT
 public:
  CProgressBar();
  void moveToCurrent();  // bar to g_processCtrl.curPos
  void showLine();       // the line above the bar from the opener's note, and the bar to curPos

 private:
  void tick();
  QLabel* line_;
  QProgressBar* bar_;
  QTimer* timer_;
  QTimer* lineTimer_;
};

// Opens the window when none is open and shows it. Its range and position come from
// g_processCtrl now; the range stays while it is open. `owner` is the page whose work opened it.
void openProgressWindow(const PageContext* owner);
// Closes the window when one is open and was opened by `owner`; returns whether it did. Another
// page's work (a Disconnect, an export ending) leaves a window it did not open alone.
bool closeProgressWindow(const PageContext* owner);
bool progressWindowOpen();
// Whether the open window is the one `owner`'s work opened.
bool progressWindowOwnedBy(const PageContext* owner);
// Moves the bar of the open window to curPos (PAGE_NOTIFY 2).
void moveProgressWindow();
CProgressBar* progressWindow();

}  // namespace tarvo
