#include "app/ui/CTabSheet.h"

#include <QEvent>
#include <QTabBar>

namespace tarvo {

CTabSheet::CTabSheet(QWidget* parent) : QTabWidget(parent) {
  setAccessibleName("tabs");
  setUsesScrollButtons(true);
}

CTabSheet::Placement CTabSheet::placement() const {
  auto hint = [](const QWidget* w) { return w && w->isVisibleTo(w->parentWidget()) ? w->sizeHint() : QSize(); };
  return {size(), tabBar()->isVisibleTo(this) ? tabBar()->sizeHint() : QSize(), hint(cornerWidget(Qt::TopLeftCorner)),
          hint(cornerWidget(Qt::TopRightCorner)), currentIndex()};
}

bool CTabSheet::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest && isVisible()) {
    // A value changing on the page shown (the clock, every second) asks for a new layout, and
    // QTabWidget answers each one by placing its tab bar and pages again and repainting itself
    // whole, pictures included. When nothing it places them from has changed, they stay where
    // they are: only the window is told that the size hints may have changed.
    Placement now = placement();
    if (placed_ && now == placed_) {
      updateGeometry();
      return true;
    }
    placed_ = now;
  }
  return QTabWidget::event(e);
}

int CTabSheet::addPage(const QString& title, QWidget* page) {
  if (pages_.size() >= MAX_PAGES) return -1;
  titles_.push_back(title);
  pages_.push_back(page);
  return pages_.size() - 1;
}

void CTabSheet::showAll() {
  for (int i = count(); i < pages_.size(); ++i) insertTab(i, pages_[i], titles_[i]);
  setCurrentIndex(0);
}

int CTabSheet::activatePage(int index) {
  if (index > MAX_PAGES - 1) return 0;
  if (index >= 0 && index < pages_.size()) {
    if (indexOf(pages_[index]) < 0) insertTab(index, pages_[index], titles_[index]);
    setCurrentIndex(index);
  }
  return 1;
}

int CTabSheet::select(int index) {
  if (index < 0 || index >= pages_.size()) return -1;
  int previous = currentIndex();
  if (index != previous) setCurrentIndex(index);
  return previous;
}

QWidget* CTabSheet::removePage(int tabIndex) {
  if (pages_.size() <= 1 || tabIndex < 0 || tabIndex >= pages_.size()) return nullptr;
  QWidget* page = pages_[tabIndex];
  removeTab(indexOf(page));
  pages_.removeAt(tabIndex);
  titles_.removeAt(tabIndex);
  page->hide();
  if (!pages_.isEmpty()) {
    setCurrentIndex(0);
    pages_[0]->setFocus();
  }
  return page;
}

}  // namespace tarvo
