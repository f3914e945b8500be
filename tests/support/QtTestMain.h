#pragma once
// A QApplication for gtest-based widget tests (offscreen).
#include <QApplication>
#include <QTest>

namespace tarvo::testing {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *a;
}

// A control by its caption: its accessible name, or for a shown value its description.
template <typename T>
T* findNamed(QObject* root, const QString& caption) {
  for (T* w : root->findChildren<T*>())
    if (w->accessibleName() == caption) return w;
  for (T* w : root->findChildren<T*>())
    if (w->accessibleDescription() == caption) return w;
  return nullptr;
}

}  // namespace tarvo::testing
