#pragma once
// The main window's tab control: up to 16 pages, each a live device page.
#include <QTabWidget>
#include <QVector>
#include <optional>

namespace tarvo {

class CTabSheet : public QTabWidget {
  Q_OBJECT
 public:
  static constexpr int MAX_PAGES = 16;
  explicit CTabSheet(QWidget* parent = nullptr);

  // -1 when 16 pages are held; the page's tab is inserted by showAll or activatePage.
  int addPage(const QString& title, QWidget* page);
  void showAll();
  int activatePage(int index);
  int select(int index);  // previous current index, or -1 for an index outside the pages
  // Removes the tab and hands the page back (null when nothing was removed: one page left).
  QWidget* removePage(int tabIndex);
  int currentSelection() const { return currentIndex(); }
  int tabCount() const { return count(); }
  int pageCount() const { return pages_.size(); }
  QWidget* page(int i) const { return i >= 0 && i < pages_.size() ? pages_[i] : nullptr; }

 protected:
  bool event(QEvent* e) override;

 private:
  QVector<QString> titles_;
  QVector<QWidget*> pages_;
  // What QTabWidget places its tab bar, corner widgets and pages from.
  struct Placement {
    QSize size, tabBar, leftCorner, rightCorner;
    int current = -1;
    bool operator==(const Placement&) const = default;
  };
  Placement placement() const;
  std::optional<Placement> placed_;  // at the last layout QTabWidget made
};

}  // namespace tarvo
