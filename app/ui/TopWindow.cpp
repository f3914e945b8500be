#include "app/ui/TopWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>

namespace tarvo {

namespace {

// Asked for each class of an object, the most derived first: every subclass of TopWindow reaches
// this one with its own name first, which no factory knows, then with TopWindow's.
QAccessibleInterface* windowInterface(const QString& className, QObject* object) {
  if (className != QLatin1String(TopWindow::staticMetaObject.className()) || !object->isWidgetType()) return nullptr;
  // Its name: the accessible name when one is set, else the window title (QAccessibleWidget's rule).
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

TopWindow::TopWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  static const bool installed = [] {
    QAccessible::installFactory(windowInterface);
    return true;
  }();
  (void)installed;
}

void TopWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    close();  // through closeEvent: a window with work running still asks
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace tarvo
