#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include "../support/QtTestMain.h"
#include "app/Ipv4Field.h"

using namespace tarvo;

namespace {
// Types as a person does: each key goes to whichever field has the focus now.
void type(const QString& text) {
  for (QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}
void showActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  QTest::qWaitForWindowActive(&w, 1000);
}
}  // namespace

TEST(Ipv4Field, TypingAWholeAddressIntoTheFirstOctetMovesOnAtEachDot) {
  tarvo::testing::app();
  Ipv4Field f;
  showActive(f);
  f.octet(0)->setFocus();
  type("10.20.30.40");
  EXPECT_EQ(f.text(), "10.20.30.40");
  EXPECT_EQ(f.octet(0)->text(), "10");
  EXPECT_EQ(f.octet(3)->text(), "40");
}

TEST(Ipv4Field, PastedAddressIsSpreadAndOctetsAreClamped) {
  tarvo::testing::app();
  Ipv4Field f;
  showActive(f);
  QGuiApplication::clipboard()->setText("192.168.1.254");
  ASSERT_EQ(QGuiApplication::clipboard()->text(), "192.168.1.254");
  f.octet(0)->setFocus();
  f.octet(0)->paste();
  EXPECT_EQ(f.text(), "192.168.1.254");
  f.setText("1.2.3.4");
  EXPECT_EQ(f.address(), 0x01020304u);
  f.octet(2)->setText("999");
  EXPECT_EQ(f.text(), "1.2.255.4");
  f.octet(1)->setFocus();
  type("x");  // letters are not taken
  EXPECT_EQ(f.octet(1)->text(), "2");
}
