// The one progress window: its range is the one it opened with, and only the page whose work
// opened it closes it.
#include <gtest/gtest.h>

#include <QProgressBar>

#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/Operator.h"
#include "app/ui/CProgressBar.h"
#include "livepage/ui/CTarvoMainClient.h"
#include "livepage/ProcessCtrl.h"

using namespace tarvo;

namespace {

struct Progress : ::testing::Test {
  tarvo::testing::ScriptedOperator op;
  std::unique_ptr<CTarvoMainClient> uploading, other;
  void SetUp() override {
    tarvo::testing::app();
    setOperator(&op);
    uploading = std::make_unique<CTarvoMainClient>(-1, nullptr);
    other = std::make_unique<CTarvoMainClient>(-1, nullptr);
  }
  void TearDown() override {
    closeProgressWindow(uploading.get());
    other.reset();
    uploading.reset();
    setOperator(nullptr);
  }
  QProgressBar* bar() { return progressWindow() ? progressWindow()->findChild<QProgressBar*>() : nullptr; }
};

}  // namespace

TEST_F(Progress, TheRangeStaysAsOpenedWhenAPageIsCreatedMeanwhile) {
  g_processCtrl.set(0, 1000, 0, 50);
  openProgressWindow(uploading.get());
  ASSERT_NE(bar(), nullptr);
  CTarvoMainClient connectedMeanwhile(-1, nullptr);  // a page's creation zeroes g_processCtrl
  EXPECT_EQ(g_processCtrl.maxV.load(), 0);
  g_processCtrl.curPos = 400;
  moveProgressWindow();
  EXPECT_EQ(bar()->minimum(), 0);
  EXPECT_EQ(bar()->maximum(), 1000);
  EXPECT_EQ(bar()->value(), 400);
  g_processCtrl.curPos = 700;
  // The window's own timer moves it too.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == 700; }, 10000));
  EXPECT_EQ(bar()->maximum(), 1000);
}

TEST_F(Progress, OnlyThePageWhoseWorkOpenedTheWindowClosesIt) {
  g_processCtrl.set(0, 200, 0, 50);
  openProgressWindow(uploading.get());
  openProgressWindow(other.get());  // already open: stays the uploading page's
  EXPECT_FALSE(closeProgressWindow(other.get()));
  EXPECT_TRUE(progressWindowOpen());
  other->retire();  // Disconnect on the other page removes it
  other.reset();
  EXPECT_TRUE(progressWindowOpen());
  EXPECT_TRUE(closeProgressWindow(uploading.get()));
  EXPECT_FALSE(progressWindowOpen());

  openProgressWindow(uploading.get());
  uploading->retire();  // the page that opened it goes: so does its window
  EXPECT_FALSE(progressWindowOpen());
}
