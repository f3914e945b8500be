#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include "../support/QtTestMain.h"
#include "app/ui/Ipv4Field.h"

using namespace tarvo;

namespace {
// Types as a person does: each key goes to whichever field has the focus now.
void type(const QString& text) {
  for (QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}
void showActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  // Typing goes to the focus widget, which a window that is not active has none of.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&w, 1000));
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

TEST(Ipv4Field, PastedAddressIsSpread) {
  tarvo::testing::app();
  Ipv4Field f;
  showActive(f);
  // The blanks and the line end around a copied address must not spoil the paste.
  QGuiApplication::clipboard()->setText(" 192.168.1.254\n");
  f.octet(0)->setFocus();
  f.octet(0)->paste();
  EXPECT_EQ(f.text(), "192.168.1.254");
  EXPECT_EQ(f.octet(3)->text(), "254");
}

// No octet ever holds more than 255, whichever way the text comes: what is read is what is shown.
TEST(Ipv4Field, AnOctetAbove255IsRefusedAndWhatIsReadIsWhatIsShown) {
  tarvo::testing::app();
  struct Case {
    const char* name;
    int octet;           // where the input goes, its text selected first
    const char* typed;   // keys, or nullptr
    const char* pasted;  // clipboard text, or nullptr
    const char* shown[4];
    const char* read;
    bool refused;
  };
  const Case cases[] = {
      {"typed 300", 3, "300", nullptr, {"1", "2", "3", "30"}, "1.2.3.30", true},
      {"typed 255", 1, "255", nullptr, {"1", "255", "3", "4"}, "1.255.3.4", false},
      {"typed 256", 1, "256", nullptr, {"1", "25", "3", "4"}, "1.25.3.4", true},
      {"typed 0999", 2, "0999", nullptr, {"1", "2", "099", "4"}, "1.2.99.4", true},
      {"letter", 1, "x", nullptr, {"1", "2", "3", "4"}, "1.2.3.4", true},
      {"whole address, last 300", 0, "10.20.30.300", nullptr, {"10", "20", "30", "30"}, "10.20.30.30", true},
      {"pasted address, last 300", 0, nullptr, "10.0.0.300", {"1", "2", "3", "4"}, "1.2.3.4", true},
      {"pasted address, five numbers", 0, nullptr, "10.0.0.1.2", {"1", "2", "3", "4"}, "1.2.3.4", true},
      {"pasted 300 into an octet", 2, nullptr, "300", {"1", "2", "3", "4"}, "1.2.3.4", true},
      {"pasted 200 into an octet", 2, nullptr, "200", {"1", "2", "200", "4"}, "1.2.200.4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ipv4Field f;
    showActive(f);
    f.setText("1.2.3.4");
    int refusals = 0;
    QObject::connect(&f, &Ipv4Field::inputRefused, [&] { ++refusals; });
    f.octet(c.octet)->setFocus();
    f.octet(c.octet)->selectAll();
    if (c.typed) type(c.typed);
    if (c.pasted) {
      QGuiApplication::clipboard()->setText(c.pasted);
      f.octet(c.octet)->paste();
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.octet(i)->text().toStdString(), c.shown[i]) << "octet " << i;
    EXPECT_EQ(f.text().toStdString(), c.read);
    EXPECT_EQ(refusals > 0, c.refused);
  }
}

TEST(Ipv4Field, TextsSetByTheProgramFollowTheSameRule) {
  tarvo::testing::app();
  Ipv4Field f;
  f.setText("1.2.3.4");
  // Set directly on an octet, a value that is too large is dropped and the old 3 stays.
  f.octet(2)->setText("999");
  EXPECT_EQ(f.octet(2)->text(), "3");
  EXPECT_EQ(f.text(), "1.2.3.4");
  // An address text (the configured one, say) is read as every address text: modulo 256.
  f.setText("192.168.1.300");
  // 300 - 256 = 44.
  EXPECT_EQ(f.octet(3)->text(), "44");
  EXPECT_EQ(f.text(), "192.168.1.44");
  // The first octet is the highest byte: C0 A8 01 2C is 192.168.1.44.
  EXPECT_EQ(f.address(), 0xC0A8012Cu);
}
