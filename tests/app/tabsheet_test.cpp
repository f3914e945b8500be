/*
 * Puts a CTabSheet and a plain QTabWidget through the same changes, with the plain widget as the
 * reference for where tab bar, corner widget and pages belong. Each gets its own page widgets,
 * since a widget has one parent at a time, and equal indexes in the two page lists are
 * counterparts. One test counts paint events to show that a new value text repaints the label and
 * not the large area near it. The other replays steps on both and compares geometry after each.
 * Posted layout and paint events must be delivered through settle() before anything is read.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "../support/QtTestMain.h"
#include "app/ui/CTabSheet.h"

using namespace tarvo;

namespace {

// Counts the paint events it receives.
template <typename Base>
struct Counted : Base {
  using Base::Base;
  int paints = 0;
  void paintEvent(QPaintEvent* e) override {
    ++paints;
    Base::paintEvent(e);
  }
};

// A page like a device page: a value that changes and a large area beside it (the pictures).
struct Page {
  // Parent of the other two, so it takes them with it when it is deleted; the struct itself owns
  // nothing.
  QWidget* widget;
  Counted<QLabel>* value;
  Counted<QWidget>* area;
};

Page makePage() {
  auto* w = new QWidget;
  auto* layout = new QVBoxLayout(w);
  auto* value = new Counted<QLabel>(QString("0"), w);
  auto* area = new Counted<QWidget>(w);
  area->setMinimumSize(300, 200);
  layout->addWidget(value);
  // Stretch 1 against the label's 0 gives the area the spare height, so a taller text pushes the
  // area down.
  layout->addWidget(area, 1);
  return {w, value, area};
}

// Delivering one event can post another, as a layout request leads to resizes and those to paints,
// so the queues are drained five times instead of once.
void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The same pages in a CTabSheet and in a plain QTabWidget, both shown at the same size.
struct TabSheetTest : ::testing::Test {
  std::unique_ptr<CTabSheet> sheet;
  std::unique_ptr<QTabWidget> plain;
  std::vector<Page> sheetPages, plainPages;

  void SetUp() override {
    tarvo::testing::app();
    sheet = std::make_unique<CTabSheet>();
    plain = std::make_unique<QTabWidget>();
    // The default depends on the style, so it is set outright.
    plain->setUsesScrollButtons(true);
    // Nothing is visible yet, so addBoth() only adds these two pages and does not switch to them.
    for (int i = 0; i < 2; ++i) addBoth(QString("127.0.0.%1").arg(i + 1));
    sheet->showAll();
    for (QTabWidget* t : {static_cast<QTabWidget*>(sheet.get()), plain.get()}) {
      t->resize(640, 480);
      t->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
    }
    settle();
  }

  // Once the widgets are visible the new page is also made current in both. The plain widget
  // appends, so count() - 1 is its new page.
  void addBoth(const QString& title) {
    sheetPages.push_back(makePage());
    plainPages.push_back(makePage());
    int index = sheet->addPage(title, sheetPages.back().widget);
    if (sheet->isVisible()) sheet->activatePage(index);
    plain->addTab(plainPages.back().widget, title);
    if (plain->isVisible()) plain->setCurrentIndex(plain->count() - 1);
  }

  // Tab bar, page and the page's own children where QTabWidget puts them.
  void expectPlacedAsPlain(const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(sheet->currentIndex(), plain->currentIndex());
    EXPECT_EQ(sheet->tabBar()->geometry(), plain->tabBar()->geometry());
    EXPECT_EQ(sheet->tabBar()->isVisible(), plain->tabBar()->isVisible());
    QWidget* corner = sheet->cornerWidget(Qt::TopRightCorner);
    QWidget* plainCorner = plain->cornerWidget(Qt::TopRightCorner);
    // Stops here if only one side has a corner widget, as the block below dereferences both.
    ASSERT_EQ(corner == nullptr, plainCorner == nullptr);
    if (corner) {
      EXPECT_EQ(corner->geometry(), plainCorner->geometry());
    }
    for (size_t i = 0; i < sheetPages.size(); ++i) {
      EXPECT_EQ(sheetPages[i].widget->isVisible(), plainPages[i].widget->isVisible()) << i;
      // A hidden page is compared for visibility alone: the tab widget lays out its current page,
      // so a hidden one may hold an old geometry.
      if (!plainPages[i].widget->isVisible()) continue;
      EXPECT_EQ(sheetPages[i].widget->geometry(), plainPages[i].widget->geometry()) << i;
      EXPECT_EQ(sheetPages[i].value->geometry(), plainPages[i].value->geometry()) << i;
      EXPECT_EQ(sheetPages[i].area->geometry(), plainPages[i].area->geometry()) << i;
    }
  }
};

TEST_F(TabSheetTest, AValueChangingOnThePageShownRepaintsTheValueAlone) {
  Page& shown = sheetPages[static_cast<size_t>(sheet->currentIndex())];
  // Texts of every width, as a clock, a position or a count shows them.
  for (const char* text : {"1", "2024-1-5  10:3:7", "2024-12-25  23:59:59", "116.397128(E)", "7", ""}) {
    SCOPED_TRACE(text);
    // Zeroed before each text, so that paints from showing the window or from the previous text do
    // not count.
    shown.area->paints = 0;
    shown.value->paints = 0;
    // Each text differs from the one before it, starting from "0", so there is always something
    // new to paint.
    shown.value->setText(text);
    settle();
    EXPECT_GT(shown.value->paints, 0);  // the new text is painted
    EXPECT_EQ(shown.area->paints, 0);   // the area beside it is not
    EXPECT_GE(shown.value->width(), shown.value->sizeHint().width());
  }
}

TEST_F(TabSheetTest, TabBarAndPagesArePlacedAsAPlainTabWidgetPlacesThem) {
  // Each step: the same change to both tab widgets.
  const std::vector<std::pair<const char*, std::function<void(QTabWidget*, std::vector<Page>&)>>> steps = {
      {"value text",
       [](QTabWidget* t, std::vector<Page>& p) {
         p[size_t(t->currentIndex())].value->setText("a much longer value text");
       }},
      {"tall value",
       [](QTabWidget* t, std::vector<Page>& p) { p[size_t(t->currentIndex())].value->setText("one\ntwo\nthree"); }},
      {"tab text", [](QTabWidget* t, std::vector<Page>&) { t->setTabText(0, "a long tab title for the first page"); }},
      {"current tab", [](QTabWidget* t, std::vector<Page>&) { t->setCurrentIndex(0); }},
      {"value on the new current page",
       [](QTabWidget* t, std::vector<Page>& p) { p[size_t(t->currentIndex())].value->setText("x"); }},
      {"resized", [](QTabWidget* t, std::vector<Page>&) { t->resize(800, 600); }},
      {"value after resize",
       [](QTabWidget* t, std::vector<Page>& p) { p[size_t(t->currentIndex())].value->setText("12345"); }},
      {"larger minimum",
       [](QTabWidget* t, std::vector<Page>& p) { p[size_t(t->currentIndex())].area->setMinimumSize(700, 500); }},
      {"tab font",
       [](QTabWidget* t, std::vector<Page>&) {
         // The larger font makes the tabs taller, which moves the top of the page.
         QFont f = t->tabBar()->font();
         f.setPointSize(f.pointSize() + 6);
         t->tabBar()->setFont(f);
       }},
      {"corner widget",
       [](QTabWidget* t, std::vector<Page>&) { t->setCornerWidget(new QLabel("corner"), Qt::TopRightCorner); }},
      {"corner text",
       [](QTabWidget* t, std::vector<Page>&) {
         // The cast holds because the step before installed a QLabel; the steps build on each
         // other and their order matters.
         static_cast<QLabel*>(t->cornerWidget(Qt::TopRightCorner))->setText("a corner text much wider than before");
       }},
      {"tab bar hidden", [](QTabWidget* t, std::vector<Page>&) { t->tabBar()->hide(); }},
      {"tab bar shown", [](QTabWidget* t, std::vector<Page>&) { t->tabBar()->show(); }},
  };
  expectPlacedAsPlain("shown");
  for (const auto& [name, change] : steps) {
    change(sheet.get(), sheetPages);
    change(plain.get(), plainPages);
    settle();
    expectPlacedAsPlain(name);
  }
  addBoth("127.0.0.3");
  settle();
  expectPlacedAsPlain("tab added");
  // The comparison above only shows that both indexes agree; this pins them to the third page.
  EXPECT_EQ(sheet->currentIndex(), 2);
}

}  // namespace
