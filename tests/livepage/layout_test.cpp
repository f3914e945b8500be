// The live page of an engineer on small laptop screens, in every language: it fits the screen,
// and no control overlaps another or is cut.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "../support/LanguageGuard.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/Texts.h"
#include "livepage/ui/CTarvoMainClient.h"

using namespace tarvo;

namespace {

// What a window gets of a screen: a desktop panel and the window's title bar take about 64 pixels.
constexpr int DECORATION = 64;

bool isControl(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QGroupBox*>(w) ||
         w->accessibleName() == "pictures";
}

QString nameOf(const QWidget* w) {
  QString n = w->accessibleName().isEmpty() ? w->accessibleDescription() : w->accessibleName();
  if (n.isEmpty())
    if (auto* l = qobject_cast<const QLabel*>(w)) n = l->text();
  return QString("%1 '%2'").arg(w->metaObject()->className(), n);
}

// Every problem found, one line each.
QStringList layoutProblems(QWidget* page) {
  QStringList out;
  QList<QWidget*> controls;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (isControl(w) && w->isVisibleTo(page)) controls << w;
  auto inPage = [page](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
  for (QWidget* w : controls) {
    if (!w->parentWidget()->rect().contains(w->geometry()))
      out << nameOf(w) + " is cut by " + nameOf(w->parentWidget());
    QSize need = w->minimumSizeHint();
    if (w->width() < need.width() || w->height() < need.height())
      out << QString("%1 is %2x%3, needs %4x%5")
                 .arg(nameOf(w))
                 .arg(w->width())
                 .arg(w->height())
                 .arg(need.width())
                 .arg(need.height());
  }
  for (int i = 0; i < controls.size(); ++i)
    for (int j = i + 1; j < controls.size(); ++j) {
      QWidget *a = controls[i], *b = controls[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      if (inPage(a).intersects(inPage(b))) out << nameOf(a) + " overlaps " + nameOf(b);
    }
  return out;
}

TEST(LivePageLayout, FitsSmallScreensWithoutOverlapInEveryLanguage) {
  const tarvo::testing::LanguageGuard language;  // the window sets its own
  tarvo::testing::app();
  tarvo::testing::ScriptedOperator op;
  setOperator(&op);
  const QSize screens[] = {{1366, 768}, {1280, 720}};
  for (int lang : {0, 1, 2}) {
    for (QSize screen : screens) {
      AppConfig c;
      c.languageId = lang;
      CTarvoClientDlg window(c);
      // An engineer's page shows the most controls.
      loginValues().lastUserName = c.engineerUser;
      loginValues().lastPassword = "40719353";
      auto* page = new CTarvoMainClient(0, &window.slotTable().slot(0));
      ASSERT_TRUE(page->engineerMode());
      window.tabSheet()->activatePage(window.tabSheet()->addPage("10.0.0.5", page));
      QSize area(screen.width(), screen.height() - DECORATION);
      std::string where = QString("lang %1 at %2x%3").arg(lang).arg(screen.width()).arg(screen.height()).toStdString();
      // A window manager cannot make a window smaller than its minimum: that must fit the screen.
      QSize least = window.minimumSizeHint();
      EXPECT_TRUE(least.width() <= area.width() && least.height() <= area.height())
          << where << ": the window needs at least " << least.width() << "x" << least.height();
      window.resize(area);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      window.resize(area);
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == area; }, 5000)) << where;
      for (const QString& p : layoutProblems(page)) ADD_FAILURE() << where << ": " << p.toStdString();
      window.shutdownLinks();
      loginValues() = LoginValues{};
    }
  }
  setOperator(nullptr);
}

}  // namespace
