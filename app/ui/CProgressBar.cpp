#include "app/ui/CProgressBar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/PlainText.h"
#include "livepage/ProcessCtrl.h"
#include "livepage/ProgressLine.h"

namespace tarvo {

namespace {
QPointer<CProgressBar> g_progressWindow;       // the one open window; UI thread only
const PageContext* g_progressOwner = nullptr;  // the page whose work opened it; UI thread only
}  // namespace

CProgressBar::CProgressBar() : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAccessibleName("progress");
  setAttribute(Qt::WA_DeleteOnClose);
  // 316 x 70 dialog units with the bar at (21, 27), 272 x 14: about 474 x 114 pixels.
  setFixedSize(474, 114);
  setStyleSheet("CProgressBar { border: 1px solid palette(dark); }");
  // What the work does, above the bar; it may be empty.
  line_ = plainLabel(QString(), this);
  line_->setGeometry(32, 12, 408, 26);
  bar_ = new QProgressBar(this);
  bar_->setAccessibleName("progress bar");
  bar_->setGeometry(32, 44, 408, 23);
  bar_->setRange(g_processCtrl.minV, std::max(g_processCtrl.minV.load(), g_processCtrl.maxV.load()));
  bar_->setValue(g_processCtrl.curPos);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &CProgressBar::tick);
  timer_->start(1000);
  // The work behind the bar only stores its position and its note: the window looks for both
  // here, ten times a second whatever the pace of the work, so no thread waits for the UI thread.
  lineTimer_ = new QTimer(this);
  connect(lineTimer_, &QTimer::timeout, this, &CProgressBar::showLine);
  lineTimer_->start(100);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

void CProgressBar::moveToCurrent() {
  // The range was set at opening: a page created meanwhile zeroes g_processCtrl, and a range of
  // 0..0 would turn the bar into a busy indicator for the rest of the work.
  bar_->setValue(std::clamp(g_processCtrl.curPos.load(), bar_->minimum(), bar_->maximum()));
}

void CProgressBar::showLine() {
  QString text = g_progressOwner ? QString::fromStdString(progressText(progressNote(g_progressOwner))) : QString();
  if (line_->text() != text) {
    line_->setText(text);
    line_->setAccessibleName(text);
  }
  moveToCurrent();
}

void CProgressBar::tick() {
  moveToCurrent();
  g_processCtrl.countdown.fetch_sub(1);
}

void openProgressWindow(const PageContext* owner) {
  if (g_progressWindow) return;
  g_progressWindow = new CProgressBar;
  g_progressOwner = owner;
  g_progressWindow->showLine();
  g_progressWindow->show();
}

bool closeProgressWindow(const PageContext* owner) {
  if (!g_progressWindow || g_progressOwner != owner) return false;
  CProgressBar* w = g_progressWindow;
  g_progressWindow = nullptr;
  g_progressOwner = nullptr;
  forgetProgress(owner);  // the next work says what it does itself
  w->close();
  return true;
}

bool progressWindowOpen() { return !g_progressWindow.isNull(); }

bool progressWindowOwnedBy(const PageContext* owner) { return g_progressWindow && g_progressOwner == owner; }

void moveProgressWindow() {
  if (g_progressWindow) g_progressWindow->moveToCurrent();
}

CProgressBar* progressWindow() { return g_progressWindow; }

}  // namespace tarvo
