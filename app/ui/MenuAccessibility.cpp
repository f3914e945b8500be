/*
 * Gives assistive technology an interface for each QAction shown in a menu or menu bar. Qt calls
 * the installed factory, which finds the widget showing the action and wraps the two in a
 * MenuEntry. The entry keeps no copy of the state: name, position, state and actions are worked
 * out from the action and its widget on each query. Both are held by QPointer, as either can be
 * destroyed while a client still holds the entry.
 */
#include "app/ui/MenuAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/ui/AccessKeys.h"

namespace tarvo {

namespace {

const char* const NAME_PROPERTY = "tarvoMenuEntryName";

// One entry of a menu bar or a menu: Qt's own entry in all but its name, which drops the access key.
class MenuEntry : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MenuEntry(QWidget* owner, QAction* action) : owner_(owner), action_(action) {}

  // False as soon as the widget or the action is gone; the other methods make the same test
  // themselves before using the pointers.
  bool isValid() const override { return owner_ && action_; }
  QObject* object() const override { return action_; }
  QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return owner_ ? QAccessible::queryAccessibleInterface(owner_) : nullptr;
  }
  QAccessibleInterface* child(int index) const override {
    // The submenu is the one possible child and is described by the interface Qt has for that
    // menu, whose entries come through this factory in turn.
    if (index == 0 && action_ && action_->menu()) return QAccessible::queryAccessibleInterface(action_->menu());
    return nullptr;
  }
  int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && action_ && child->object() == action_->menu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!action_) return {};
    switch (t) {
      case QAccessible::Name: {
        // A name set through setMenuEntryName() wins even when it is empty, because the test is
        // whether the property exists.
        QVariant given = action_->property(NAME_PROPERTY);
        return given.isValid() ? given.toString() : plainCaption(action_->text());
      }
      case QAccessible::Accelerator: {
        // A real shortcut goes before the access key. Without one, access key V is reported as the
        // Alt prefix followed by V, such as "Alt+V".
        if (!action_->shortcut().isEmpty()) return action_->shortcut().toString(QKeySequence::NativeText);
        QChar k = accessKeyOf(action_->text());
        return k.isNull() ? QString() : QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + k;
      }
      case QAccessible::Description:
        return action_->statusTip();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!owner_ || !action_) return {};
    QRect r;
    if (auto* bar = qobject_cast<QMenuBar*>(owner_.data()))
      r = bar->actionGeometry(action_);
    else if (auto* menu = qobject_cast<QMenu*>(owner_.data()))
      r = menu->actionGeometry(action_);
    // actionGeometry() is relative to the widget while callers expect screen coordinates. An empty
    // result is returned unmapped, or it would appear as a place at the widget's corner.
    return r.isNull() ? r : QRect(owner_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!owner_ || !action_) {
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
      // An entry has no keyboard focus of its own, so the active action of its bar or menu counts
      // as focused.
      s.focused = s.hotTracked = bar->activeAction() == action_;
    } else if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
      s.focused = s.hotTracked = menu->activeAction() == action_;
      // An action stays visible in itself while its menu is closed, so the menu has to be asked as
      // well.
      if (!menu->isVisible()) s.invisible = true;
    }
    if (!action_->isEnabled()) s.disabled = true;
    if (!action_->isVisible()) s.invisible = true;
    if (action_->isCheckable()) {
      s.checkable = true;
      s.checked = action_->isChecked();
    }
    if (action_->menu()) s.hasPopup = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast matters: with two base classes the action interface lies at another address than
    // the QAccessibleInterface part, and the caller gets a bare void pointer.
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    if (!action_ || !action_->isEnabled() || action_->isSeparator()) return {};
    return action_->menu() ? QStringList{showMenuAction()} : QStringList{pressAction()};
  }
  void doAction(const QString& name) override {
    if (!owner_ || !action_ || !action_->isEnabled()) return;
    // Either name is accepted for any entry; whether there is a submenu decides what happens, so
    // "press" on such an entry activates it and triggers nothing.
    if (name != pressAction() && name != showMenuAction()) return;
    if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
      if (action_->menu())
        bar->setActiveAction(action_);
      else
        action_->trigger();
    } else if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
      if (action_->menu()) {
        menu->setActiveAction(action_);
      } else {
        // As a click: the menus close, then the entry does its work.
        QPointer<QAction> a = action_;
        // Climbs from the innermost menu to its parents and stops at the first widget that is not
        // a menu, such as the menu bar.
        for (QWidget* w = menu; qobject_cast<QMenu*>(w); w = w->parentWidget()) w->hide();
        // Hiding can run handlers that delete the action or this entry, so only the local pointer
        // is used from here on.
        if (a) a->trigger();
      }
    }
  }
  QStringList keyBindingsForAction(const QString&) const override {
    QString k = text(QAccessible::Accelerator);
    return k.isEmpty() ? QStringList() : QStringList{k};
  }

 private:
  QPointer<QWidget> owner_;
  QPointer<QAction> action_;
};

// Qt asks with the object's class name and then with those of its base classes, so an action of a
// derived class arrives here as "QAction" too. Null leaves the object to other factories.
QAccessibleInterface* menuEntryFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QAction")) return nullptr;
  auto* action = qobject_cast<QAction*>(object);
  if (!action) return nullptr;
  // The menu or menu bar that shows it.
  for (QObject* o : action->associatedObjects()) {
    auto* w = qobject_cast<QWidget*>(o);
    // An action can also be associated with other widgets, such as a tool bar, which are passed
    // over. If several menus show it, the first one found becomes the owner.
    if ((qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w)) && w->actions().contains(action))
      return new MenuEntry(w, action);
  }
  return nullptr;
}

}  // namespace

// The name is kept on the action itself and read at each query, so it may be set before or after
// an entry exists.
void setMenuEntryName(QAction* action, const QString& name) { action->setProperty(NAME_PROPERTY, name); }

void installMenuAccessibility() {
  // Later calls return at once, so the factory is registered a single time.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(menuEntryFactory);
}

}  // namespace tarvo
